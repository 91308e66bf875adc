# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step reproducible "the release's files (.ci/release: every package, the page, the winget manifests, SHA256SUMS) built on the checkout's filesystem, again on a tmpfs as another user (umask 077), from a source export (14 hours ahead of UTC), and from an autocrlf clone another user owns, compared byte for byte" \
    git cmake make g++ python3 emscripten ca-certificates "${windows_packages[@]}"
step_reproducible() {
    # From this commit, in three folders of different names, where a
    # release's builders differ: a copy of the checkout on the checkout's
    # own filesystem, as this user; a second copy on a tmpfs (the room's
    # /tmp), as another user (nobody for root; root, in a user namespace,
    # for anyone else), some seconds after the first and under the
    # strictest umask; an export made by `git archive`, which has no
    # .git, on the tmpfs, 14 hours ahead of UTC; and a clone made with
    # core.autocrlf=true (Git for Windows' default), which another user
    # owns and this one builds (as a container builds a mounted checkout).
    # Filesystems differ in the order they list a folder and in their
    # blocks.  Every package, and the programs in them, must be the same
    # byte for byte.
    local twice copy built first other different=0 on_disk as_another
    twice=$(mktemp -d)
    on_disk="$PWD/build/reproducible-on-disk"
    rm -rf "$on_disk"
    mkdir -p "$on_disk"
    temporary+=("$twice" "$on_disk")
    for copy in "$on_disk/first" "$twice/second-copy"; do
        mkdir "$copy"
        git ls-files -z | xargs -0 cp --parents -t "$copy"
        cp -r .git "$copy/.git"
    done
    mkdir "$twice/exported"
    git archive HEAD | tar -x -C "$twice/exported"
    git clone -q -c core.autocrlf=true "file://$PWD" "$twice/crlf-clone"
    echo "first: $(stat -f -c %T "$on_disk"); second-copy and exported: $(stat -f -c %T "$twice")"
    [ "$(stat -f -c %T "$on_disk")" != "$(stat -f -c %T "$twice")" ] ||
        echo "the checkout is on a $(stat -f -c %T "$twice") too: the copies differ in user, umask and time zone here, not in filesystem"
    mkdir "$twice/another-home"
    if [ "$(id -u)" = 0 ]; then
        chown -R 65534:65534 "$twice/second-copy" "$twice/another-home" "$twice/crlf-clone"
        chmod 0755 "$twice"
        as_another="setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=$twice/another-home"
    else
        as_another="unshare --user --map-root-user env HOME=$twice/another-home"
    fi
    # Run through side_by_side: the release's files, by the one command
    # the release workflow runs, into the copy's build/release-files.
    # shellcheck disable=SC2317
    build_packages() {
        (cd "$1" && umask "$2" && export TZ="$3" &&
            bash .ci/release build/release-files https://example.org/releases/ >/dev/null)
    }
    # The second copy starts some seconds after the first, and so ends
    # some seconds after it.
    export -f build_packages
    side_by_side "build_packages $on_disk/first 022 UTC0" \
        "sleep 3 && $as_another bash -c 'build_packages $twice/second-copy 077 UTC0'" \
        "build_packages $twice/exported 022 KIR-14" \
        "build_packages $twice/crlf-clone 022 UTC0"
    local programs=(release/grade-average) windows_builds=0
    for preset in $(windows_presets); do
        programs+=("$preset/grade-average.exe")
        windows_builds=$((windows_builds + 1))
    done
    # A .tar.gz and a .deb; a .zip and an installer for each Windows; the
    # page; three winget manifests; SHA256SUMS.
    local expected=$((2 + 2 * windows_builds + 1 + 3 + 1))
    mapfile -t built < <(cd "$on_disk/first/build" && find release-files -type f | sort)
    [ ${#built[@]} -eq "$expected" ] ||
        { echo "not $expected files of a release: ${built[*]}" >&2; exit 1; }
    local files=${#built[@]}
    built+=("${programs[@]}")
    for other in second-copy exported crlf-clone; do
        [ "$(cd "$twice/$other/build" && find release-files -type f | sort)" = \
            "$(printf '%s\n' "${built[@]:0:files}")" ] ||
            { echo "$other built other files than the first copy" >&2; exit 1; }
        for file in "${built[@]}"; do
            first="$on_disk/first/build/$file" copy="$twice/$other/build/$file"
            if cmp -s "$first" "$copy"; then
                echo "the same in $other: $file $(sha256sum <"$first" | cut -c1-64)"
            else
                echo "DIFFERENT in $other: $file" >&2
                cmp -l "$first" "$copy" | head -20 >&2 || true
                different=1
            fi
        done
    done
    [ "$different" = 0 ] || exit 1
}
