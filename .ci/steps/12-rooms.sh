# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step rooms "a step's room with the home folder in /tmp, and with /tmp as the home: .ci/run format passes with each; a missing home, and root without CAP_SYS_ADMIN, are said to be what they are" \
    git clang-format
step_rooms() {
    # .ci/run again, within this step's room, for its quickest step, with
    # the home in /tmp as containers set it: the step must pass and say
    # that it looked at that home.
    local scratch home output
    scratch=$(mktemp -d)
    temporary+=("$scratch")
    for home in "$scratch/home" /tmp; do
        mkdir -p "$home"
        output=$(HOME=$home bash "$self" format 2>&1) ||
            { printf '%s\n' "$output" >&2; echo ".ci/run format failed with HOME=$home" >&2; exit 1; }
        grep -qxF "the step left nothing in /tmp or $home, and no mount" <<<"$output" ||
            { printf '%s\n' "$output" >&2; echo ".ci/run format did not look at HOME=$home" >&2; exit 1; }
        echo "HOME=$home: .ci/run format passed, and found nothing left in the home"
    done
    # A home that does not exist is said to be missing, not met as a
    # failure of the room.
    if output=$(HOME=$scratch/missing bash "$self" format 2>&1); then
        printf '%s\n' "$output" >&2
        echo ".ci/run format passed with a HOME that does not exist" >&2
        exit 1
    fi
    grep -qF "the home folder HOME=$scratch/missing does not exist" <<<"$output" ||
        { printf '%s\n' "$output" >&2; echo ".ci/run did not say that HOME is missing" >&2; exit 1; }
    echo "HOME=$scratch/missing: .ci/run says that the home folder does not exist"
    # Root without CAP_SYS_ADMIN, as in a container that is not privileged:
    # the room is refused, and .ci/run says how to start the container.
    if [ "$(id -u)" = 0 ]; then
        if output=$(setpriv --inh-caps=-sys_admin --bounding-set=-sys_admin bash "$self" format 2>&1); then
            printf '%s\n' "$output" >&2
            echo ".ci/run format passed without CAP_SYS_ADMIN" >&2
            exit 1
        fi
        grep -qF "lacks CAP_SYS_ADMIN, as in a container: start the container with" <<<"$output" ||
            { printf '%s\n' "$output" >&2; echo ".ci/run did not say what root without CAP_SYS_ADMIN lacks" >&2; exit 1; }
        echo "root without CAP_SYS_ADMIN: .ci/run says to start the container with --privileged"
    fi
}
