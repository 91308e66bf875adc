# shellcheck shell=bash
# shellcheck disable=SC2154 # step_packages and step_checks: .ci/lib/common.sh
# The Debian packages that the chosen steps need and the machine lacks.
install_packages() {
    heading "packages"
    local wanted=() missing=() package name foreign=""
    for name in "$@"; do
        # shellcheck disable=SC2207
        wanted+=($(packages_of "$name"))
    done
    for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
        [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true) == *"ok installed" ]] ||
            missing+=("$package")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        echo "every package the steps need is installed"
        return
    fi
    if [[ " ${missing[*]} " == *":i386 "* ]] &&
        ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
        foreign="dpkg --add-architecture i386 && "
    fi
    if [ "$(id -u)" != 0 ]; then
        echo "these steps need Debian packages that are not installed; as root, run:" >&2
        echo "  ${foreign}apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "installing: ${missing[*]}"
    [ -z "$foreign" ] || dpkg --add-architecture i386
    export DEBIAN_FRONTEND=noninteractive
    timeout 600 apt-get update
    timeout 2400 apt-get install -y "${missing[@]}"
}
