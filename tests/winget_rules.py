"""What winget asks of the manifests (the rules of its schema 1.6.0), and
the switch line winget composes from them."""
import os
import re

from installer_runs import folder_words
from wine_machine import fail


# winget's manifests, held to the rules of winget's manifest schema 1.6.0
# (winget-cli's schemas/JSON/manifests/v1.6.0), as far as they reach the
# fields these manifests use: each field's type, pattern, length or values.

def text(minimum, maximum, pattern=None):
    def check(value):
        return isinstance(value, str) and minimum <= len(value) <= maximum and \
            (pattern is None or re.fullmatch(pattern, value) is not None)
    return check


def one_of(*values):
    return lambda value: value in values


NOT_IN_NAMES = r'\\/:\*\?"<>\|\x01-\x1f'
IDENTIFIER_PART = r'[^\.\s%s]{1,32}' % NOT_IN_NAMES
NUMBER = r'(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])'
LOCALE = r'([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*'
COMMON_RULES = {
    "PackageIdentifier": text(1, 128, r'%s(\.%s){1,7}' % (IDENTIFIER_PART, IDENTIFIER_PART)),
    "PackageVersion": text(1, 128, r'[^%s]+' % NOT_IN_NAMES),
    "ManifestVersion": text(5, 17, r'%s(\.%s){2}' % (NUMBER, NUMBER)),
}
MANIFEST_RULES = {
    "version": {"DefaultLocale": text(1, 20, LOCALE), "ManifestType": one_of("version")},
    "defaultLocale": {
        "PackageLocale": text(1, 20, LOCALE), "Publisher": text(2, 256),
        "PackageName": text(2, 256), "Moniker": text(1, 40), "License": text(3, 512),
        "Copyright": text(3, 512), "ShortDescription": text(3, 256),
        "ManifestType": one_of("defaultLocale")},
    "installer": {
        "InstallerType": one_of("msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix",
                                "burn", "pwa", "portable"),
        "InstallModes": lambda v: isinstance(v, list) and len(set(v)) == len(v) <= 3 and all(
            m in ("interactive", "silent", "silentWithProgress") for m in v),
        "UpgradeBehavior": one_of("install", "uninstallPrevious", "deny"),
        "ExpectedReturnCodes": lambda v: isinstance(v, list) and len(v) <= 128,
        "AppsAndFeaturesEntries": lambda v: isinstance(v, list) and 1 <= len(v) <= 128,
        "Installers": lambda v: isinstance(v, list) and 1 <= len(v) <= 1024,
        "ManifestType": one_of("installer")},
}
REQUIRED = {"version": {"DefaultLocale"},
            "defaultLocale": {"PackageLocale", "Publisher", "PackageName", "License",
                              "ShortDescription"},
            "installer": {"Installers"}}
RESPONSES = ("packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse",
             "missingDependency", "diskFull", "insufficientMemory", "invalidParameter",
             "noNetwork", "contactSupport", "rebootRequiredToFinish", "rebootRequiredForInstall",
             "rebootInitiated", "cancelledByUser", "alreadyInstalled", "downgrade",
             "blockedByPolicy", "systemNotSupported", "custom")
SWITCH_RULES = {"Silent": text(1, 512), "SilentWithProgress": text(1, 512),
                "InstallLocation": text(1, 512), "Custom": text(1, 2048)}
INSTALLER_RULES = {
    "Architecture": one_of("x86", "x64", "arm", "arm64", "neutral"),
    "Scope": one_of("user", "machine"),
    "InstallerUrl": text(1, 2048, r'[Hh][Tt][Tt][Pp][Ss]?://.+'),
    "InstallerSha256": text(64, 64, r'[A-Fa-f0-9]{64}'),
    "InstallerSwitches": lambda v: isinstance(v, dict) and all(
        k in SWITCH_RULES and SWITCH_RULES[k](x) for k, x in v.items()),
}
ENTRY_RULES = {"DisplayName": text(1, 256), "Publisher": text(1, 256),
               "DisplayVersion": text(1, 128), "ProductCode": text(1, 255)}


def broken_rules(fields, rules, where):
    """Every field of `fields` that no rule admits, or whose rule it breaks."""
    return ["%s: %s=%r" % (where, k, v) for k, v in fields.items()
            if k not in rules or not rules[k](v)]


def read_manifests(folder, version):
    """The three manifests of the version, by type, once each is held to
    the schema's rules and all three name one package."""
    import yaml  # Debian's python3-yaml
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name)) as f:
            manifest = yaml.safe_load(f)
        found[manifest.get("ManifestType")] = manifest
    if sorted(found) != sorted(MANIFEST_RULES):
        fail("manifests of types %s in %s, not %s" % (sorted(found), folder, sorted(MANIFEST_RULES)))
    wrong = []
    for kind, manifest in found.items():
        rules = dict(COMMON_RULES, **MANIFEST_RULES[kind])
        wrong += broken_rules(manifest, rules, kind)
        wrong += ["%s lacks %s" % (kind, k) for k in sorted((REQUIRED[kind] | set(COMMON_RULES)
                                                             | {"ManifestType"}) - set(manifest))]
        if tuple(int(n) for n in str(manifest.get("ManifestVersion", "0.0.0")).split(".")) < (1, 6, 0):
            wrong.append("%s: ManifestVersion %s, before 1.6.0" % (kind, manifest["ManifestVersion"]))
        for k in ("PackageIdentifier", "PackageVersion"):
            if manifest.get(k) != found["version"].get(k):
                wrong.append("%s: %s %r, the version manifest's %r" % (kind, k, manifest.get(k),
                                                                        found["version"].get(k)))
    if found["version"].get("PackageVersion") != version:
        wrong.append("PackageVersion %r, not %s" % (found["version"].get("PackageVersion"), version))
    if found["version"].get("DefaultLocale") != found["defaultLocale"].get("PackageLocale"):
        wrong.append("DefaultLocale is not the default locale manifest's PackageLocale")
    installer = found["installer"]
    for entry in installer.get("Installers", []):
        wrong += broken_rules(entry, INSTALLER_RULES, "installer entry")
        wrong += ["an installer entry lacks %s" % k for k in sorted(set(INSTALLER_RULES) - set(entry))]
    for entry in installer.get("AppsAndFeaturesEntries", []):
        wrong += broken_rules(entry, ENTRY_RULES, "AppsAndFeaturesEntries")
    for code in installer.get("ExpectedReturnCodes", []):
        value = code.get("InstallerReturnCode")
        if set(code) != {"InstallerReturnCode", "ReturnResponse"} or not isinstance(value, int) \
                or value == 0 or not -2147483648 <= value <= 4294967295 \
                or code.get("ReturnResponse") not in RESPONSES:
            wrong.append("ExpectedReturnCodes: %r" % code)
    if wrong:
        fail("the winget manifests break the schema's rules:\n  " + "\n  ".join(wrong))
    return found


def winget_line(entry, location):
    """The switches winget gives a nullsoft installer: silent, then custom,
    then the install location, with <INSTALLPATH> replaced (as separate
    words for Wine, which quotes a word that holds a space)."""
    switches = entry["InstallerSwitches"]
    words = [switches["Silent"], switches["Custom"]]
    location_switch = switches["InstallLocation"]
    if not location_switch.endswith("<INSTALLPATH>"):
        fail("InstallLocation %r does not end with the path, as NSIS needs" % location_switch)
    return words + folder_words(location_switch[:-len("<INSTALLPATH>")], location)
