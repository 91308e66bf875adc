# shellcheck shell=bash
# shellcheck disable=SC2154 # self and clean_up: .ci/run and .ci/lib/common.sh
# Runs step $1 in a mount namespace with a /tmp of its own (a tmpfs), and
# fails if the step leaves anything there, or a mount, or a new file in the
# home folder: the checks leave nothing on the machine but in the tree.  A
# user who is not root gets the namespace inside a user namespace of the
# user's own, where the user is root (and files made are still the user's);
# the step itself then runs as the user again, in a user namespace within
# that one, for a program that sees itself as root acts as root (xterm
# tries to give the terminal to root, and fails).
room=(unshare --mount --propagation private)
as_the_user=()
if [ "$(id -u)" != 0 ]; then
    room=(unshare --user --map-root-user --mount --propagation private)
    as_the_user=(unshare --user "--map-user=$(id -u)" "--map-group=$(id -g)")
fi
in_a_room() {
    "${room[@]}" bash "$self" --in-a-room "$1" "${as_the_user[@]}"
}

# Inside the room (.ci/run --in-a-room STEP [the user's namespace...]):
# the fresh /tmp, the step as the user, and the look at what it left.
look_after_the_step() {
    local step=$1
    shift

    checkout=$(pwd)
    # The checkout (a clone made with mktemp -d) and the home folder
    # (containers often set HOME=/tmp/...) stay where they were when they
    # are in /tmp: each is held open before the fresh /tmp hides it, then
    # bound back over its own path (the kernel reads /proc/self/fd/N as the
    # folder held, not as a path), and is not counted as left behind.  A
    # home that is /tmp itself is the fresh /tmp, which the look at /tmp
    # and the look at the home then both see.  Outer folders first, so that
    # one held inside another is bound over it.
    held=()
    while read -r path; do
        case $path in
        /tmp/?*) exec {folder}<"$path" && held+=("$folder $path") ;;
        esac
    done < <(printf '%s\n' "$checkout" "${HOME%/}" | LC_ALL=C sort -u)
    mount -t tmpfs grade-average-ci-tmp /tmp
    kept=() kept_paths=()
    for entry in "${held[@]}"; do
        folder=${entry%% *} path=${entry#* }
        mkdir -p "$path"
        mount --no-canonicalize --bind "/proc/self/fd/$folder" "$path"
        exec {folder}<&-
        kept+=(-path "$path" -prune -o)
        kept_paths+=("$path")
    done
    cd "$checkout" || exit 1
    mounts() { cut -d" " -f5 /proc/self/mountinfo | sort; }
    mounted_before=$(mounts)
    in_home() { find "$HOME" -mindepth 1 -maxdepth 1 | sort; }
    home_before=$(in_home)
    # The step, as the user where that is not root (the rest of the
    # command line); its own temporary folders go when it ends, before
    # the look.
    "$@" bash "$self" --step "$step"
    # Only the folders that hold a folder kept may stay.
    holds_a_kept_one() {
        local kept_path
        for kept_path in "${kept_paths[@]}"; do
            case $kept_path/ in "$1"/*) return 0 ;; esac
        done
        return 1
    }
    left=$(find /tmp -mindepth 1 "${kept[@]}" -print 2>&1 |
        while read -r path; do
            holds_a_kept_one "$path" || echo "$path"
        done | head -20) || true
    mounted=$(comm -13 <(printf "%s\n" "$mounted_before") <(mounts))
    new_in_home=$(comm -13 <(printf "%s\n" "$home_before") <(in_home))
    [ -z "$left" ] || { printf "the step left in /tmp:\n%s\n" "$left" >&2; exit 1; }
    [ -z "$mounted" ] || { printf "the step left mounted:\n%s\n" "$mounted" >&2; exit 1; }
    [ -z "$new_in_home" ] || { printf "the step left in %s:\n%s\n" "$HOME" "$new_in_home" >&2; exit 1; }
    echo "the step left nothing in /tmp or $HOME, and no mount"
    exit 0
}
