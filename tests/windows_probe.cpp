// Reads back, through the Windows API, what Windows itself sees of a
// program or a shortcut, for the tests that run under Wine:
//
//   windows_probe version FILE    the version block, as Explorer's Details tab
//   windows_probe manifest FILE   the embedded manifest, and whether an
//                                 activation context can be made from it
//   windows_probe icons FILE      the number of icons, and the sizes of the first
//   windows_probe shortcut LINK   the program a shortcut (.lnk) starts
//   windows_probe keys KEY...     each key (a path below HKLM and HKCU) where
//                                 it is, in either registry view, with its
//                                 values and their types
//   windows_probe delete KEY...   each key deleted, with what is below it, in
//                                 both roots and both views
//   windows_probe windows TITLE [ID=POINTS,WEIGHT]...
//                                 every visible top-level window whose title
//                                 starts with TITLE, and every control in it,
//                                 with the room its text has and the room
//                                 the text needs in its font (see font_of)
//   windows_probe click WINDOW    a button pressed (BM_CLICK, posted, so that
//                                 the probe does not wait on what it opens)
//   windows_probe settext WINDOW TEXT
//                                 a control's text set (an edit's, say)
//   windows_probe picture WINDOW  whether a control shows a bitmap (a static
//                                 with SS_BITMAP), and the room it has for it
//   windows_probe place WINDOW    where a control is on the screen, in pixels:
//                                 "place=LEFT,TOP,RIGHT,BOTTOM"
//   windows_probe dpi             the screen's DPI, as the probe measures at
//   windows_probe hold mutex NAME a named mutex held (a second installer's
//   windows_probe hold file FILE shared|exclusive
//                                 or a file held open, with every sharing
//                                 or none, as a viewer or a scanner may):
//                                 prints "held", and holds it until its
//                                 standard input ends
//   windows_probe /SWITCH...      a stand-in for another program's
//                                 uninstaller (/S, _?=): writes its command
//                                 line into ran.txt beside itself, ends with 2
//   windows_probe serve           each of these commands read from standard
//                                 input, one a line (see serve): one process
//                                 for all of a test's, for Wine takes a third
//                                 of a second to start each
//
// Each prints "name=value" lines; any failure prints what failed and exits 1.
// `keys` prints a line "key=ROOT/VIEW|KEY" for each key found, then one
// "value=ROOT/VIEW|KEY|NAME|TYPE|DATA" for each of its values.  `windows`
// prints "window=HANDLE|CLASS|TITLE" for each window, then
// "control=HANDLE|ID|CLASS|VISIBLE|ENABLED|CHECKED|ROOM|NEEDED|LINES|TEXT"
// for each of its controls, a text's line ends written as \n and its
// backslashes as \\; a handle is a number that `click` and `settext` take.
// ROOM is the width and height in pixels that a label's or a button's
// text is drawn in ("WxH"), NEEDED what the text takes there, word-wrapped
// as the control wraps it, in the control's font, and LINES the width of
// each of the text's own lines unwrapped ("W,W,..."); each is "-" for a
// control that draws no text of its own this way (an edit, a list).  Windows and their
// controls are read and driven through messages, which Windows carries
// between processes.

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

int failed(const char* what)
{
    std::printf("failed=%s (error %lu)\n", what, GetLastError());
    return 1;
}

std::string narrow(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

int print_version(const wchar_t* file)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    if (size == 0)
        return failed("GetFileVersionInfoSize");
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(file, 0, size, block.data()))
        return failed("GetFileVersionInfo");
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return failed("VerQueryValue(\\)");
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    const auto print_four = [](const char* name, DWORD high, DWORD low) {
        std::printf("%s=%u.%u.%u.%u\n", name, unsigned{HIWORD(high)}, unsigned{LOWORD(high)},
                    unsigned{HIWORD(low)}, unsigned{LOWORD(low)});
    };
    print_four("fixed.FileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    print_four("fixed.ProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

    // The strings, in the first language the block lists.
    struct Translation {
        WORD language;
        WORD code_page;
    };
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < sizeof(Translation))
        return failed("VerQueryValue(Translation)");
    const auto* translation = static_cast<const Translation*>(value);
    const wchar_t* names[] = {L"CompanyName",  L"FileDescription", L"FileVersion",
                              L"InternalName", L"LegalCopyright",  L"OriginalFilename",
                              L"ProductName",  L"ProductVersion"};
    for (const wchar_t* name : names) {
        wchar_t path[128];
        swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                 translation->code_page, name);
        if (VerQueryValueW(block.data(), path, &value, &length) && length > 0)
            std::printf("%s=%s\n", narrow(name).c_str(),
                        narrow(static_cast<const wchar_t*>(value)).c_str());
    }
    return 0;
}

int print_manifest(const wchar_t* file)
{
    HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return failed("LoadLibraryEx");
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (found == nullptr)
        return failed("FindResource(RT_MANIFEST 1)");
    const DWORD size = SizeofResource(module, found);
    const char* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
    if (text == nullptr)
        return failed("LoadResource");
    std::printf("%.*s\n", static_cast<int>(size), text);
    FreeLibrary(module);

    ACTCTXW context = {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = file;
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE handle = CreateActCtxW(&context);
    if (handle == INVALID_HANDLE_VALUE)
        return failed("CreateActCtx");
    ReleaseActCtx(handle);
    std::printf("activation_context=made\n");
    return 0;
}

// Keeps the first resource it is given, and stops the enumeration.
BOOL CALLBACK first_resource(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR found)
{
    *reinterpret_cast<HRSRC*>(found) = FindResourceW(module, name, type);
    return FALSE;
}

int print_icons(const wchar_t* file)
{
    const UINT count = ExtractIconExW(file, -1, nullptr, nullptr, 0);
    std::printf("icons=%u\n", count);
    HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return failed("LoadLibraryEx");
    // The first icon group: a 6-byte header, then a 14-byte entry per
    // image, whose first byte is its width (0 for 256).
    HRSRC found = nullptr;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14), first_resource,
                       reinterpret_cast<LONG_PTR>(&found));
    if (found == nullptr)
        return failed("FindResource(RT_GROUP_ICON)");
    const auto* group =
        static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
    const unsigned images = group[4] | group[5] << 8;
    std::printf("sizes=");
    for (unsigned i = 0; i < images; i++) {
        const unsigned width = group[6 + 14 * i];
        std::printf("%s%u", i == 0 ? "" : ",", width == 0 ? 256 : width);
    }
    // Each image made into an icon by Windows itself, from its own
    // resource (the entry's last two bytes are its id), at its size: a PNG
    // image that Windows cannot read makes none.
    std::printf("\nloaded=");
    for (unsigned i = 0; i < images; i++) {
        const unsigned char* entry = group + 6 + 14 * i;
        const int width = entry[0] == 0 ? 256 : entry[0];
        const WORD id = static_cast<WORD>(entry[12] | entry[13] << 8);
        HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        if (image == nullptr)
            continue;
        auto* bits = static_cast<PBYTE>(LockResource(LoadResource(module, image)));
        HICON icon = CreateIconFromResourceEx(bits, SizeofResource(module, image), TRUE, 0x00030000,
                                              width, width, LR_DEFAULTCOLOR);
        ICONINFO info{};
        BITMAP bitmap{};
        if (icon != nullptr && GetIconInfo(icon, &info) &&
            GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap,
                       &bitmap) != 0)
            std::printf("%s%ld", i == 0 ? "" : ",", static_cast<long>(bitmap.bmWidth));
        if (info.hbmColor != nullptr)
            DeleteObject(info.hbmColor);
        if (info.hbmMask != nullptr)
            DeleteObject(info.hbmMask);
        if (icon != nullptr)
            DestroyIcon(icon);
    }
    std::printf("\n");
    FreeLibrary(module);
    return 0;
}

int print_shortcut(const wchar_t* link)
{
    if (FAILED(CoInitialize(nullptr)))
        return failed("CoInitialize");
    IShellLinkW* shortcut = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shortcut))))
        return failed("CoCreateInstance(ShellLink)");
    IPersistFile* persisted = nullptr;
    if (FAILED(shortcut->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persisted))) ||
        FAILED(persisted->Load(link, STGM_READ)))
        return failed("IPersistFile::Load");
    wchar_t target[MAX_PATH];
    if (FAILED(shortcut->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)))
        return failed("IShellLink::GetPath");
    std::printf("target=%s\n", narrow(target).c_str());
    persisted->Release();
    shortcut->Release();
    CoUninitialize();
    return 0;
}

// The places a key can be: HKLM's two views, and HKCU, which has one.
struct Place {
    const char* name;
    HKEY root;
    REGSAM view;
};
const Place places[] = {{"HKLM/64", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
                        {"HKLM/32", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY},
                        {"HKCU/64", HKEY_CURRENT_USER, 0}};

// A value's data as reg.exe shows it: text, or a DWORD in hexadecimal.
std::string shown_value(DWORD type, const std::vector<BYTE>& data, DWORD size)
{
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return narrow(text.c_str());
    }
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(number));
        return hex;
    }
    std::string bytes;
    for (DWORD i = 0; i < size; i++) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        bytes += digits;
    }
    return bytes;
}

const char* type_name(DWORD type)
{
    switch (type) {
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        return "REG_OTHER";
    }
}

int print_keys(wchar_t** keys, int count)
{
    for (int k = 0; k < count; k++) {
        const std::string key = narrow(keys[k]);
        for (const Place& place : places) {
            HKEY opened = nullptr;
            const LONG status =
                RegOpenKeyExW(place.root, keys[k], 0, KEY_READ | place.view, &opened);
            if (status == ERROR_FILE_NOT_FOUND)
                continue;
            if (status != ERROR_SUCCESS) {
                SetLastError(static_cast<DWORD>(status));
                return failed("RegOpenKeyEx");
            }
            std::printf("key=%s|%s\n", place.name, key.c_str());
            for (DWORD i = 0;; i++) {
                wchar_t name[256];
                DWORD name_size = 256, type = 0, size = 0;
                LONG got =
                    RegEnumValueW(opened, i, name, &name_size, nullptr, &type, nullptr, &size);
                if (got == ERROR_NO_MORE_ITEMS)
                    break;
                std::vector<BYTE> data(size + sizeof(wchar_t));
                name_size = 256;
                got =
                    RegEnumValueW(opened, i, name, &name_size, nullptr, &type, data.data(), &size);
                if (got != ERROR_SUCCESS) {
                    SetLastError(static_cast<DWORD>(got));
                    return failed("RegEnumValue");
                }
                std::printf("value=%s|%s|%s|%s|%s\n", place.name, key.c_str(), narrow(name).c_str(),
                            type_name(type), shown_value(type, data, size).c_str());
            }
            RegCloseKey(opened);
        }
    }
    return 0;
}

int delete_keys(wchar_t** keys, int count)
{
    for (int k = 0; k < count; k++) {
        for (const Place& place : places) {
            HKEY opened = nullptr;
            LONG status =
                RegOpenKeyExW(place.root, keys[k], 0, KEY_ALL_ACCESS | place.view, &opened);
            if (status == ERROR_FILE_NOT_FOUND)
                continue;
            if (status == ERROR_SUCCESS) {
                status = RegDeleteTreeW(opened, nullptr);
                RegCloseKey(opened);
            }
            if (status == ERROR_SUCCESS)
                status = RegDeleteKeyExW(place.root, keys[k], place.view, 0);
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
                SetLastError(static_cast<DWORD>(status));
                return failed("RegDeleteKeyEx");
            }
        }
    }
    return 0;
}

// A window's text through WM_GETTEXT, with a deadline, so that a window
// that does not answer cannot hang the probe.
std::wstring wide_text_of(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return L"";
    std::vector<wchar_t> text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 5000, &copied))
        return L"";
    return text.data();
}

std::string text_of(HWND window)
{
    std::string escaped;
    for (const char c : narrow(wide_text_of(window).c_str())) {
        if (c == '\r')
            continue;
        if (c == '\n')
            escaped += "\\n";
        else if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    return escaped;
}

std::string class_of(HWND window)
{
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return narrow(name);
}

// How a control draws its text, as DrawText flags: a label by its style
// (wrapped or not, & as a prefix or not), a push button on one line, a
// check box or a radio button beside its box; -1 for a control that draws
// no text this way.  `box` gets the width the check box or the radio
// button's circle takes from the text's room.
long text_flags(HWND control, int& box)
{
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    box = 0;
    if (class_of(control) == "Static") {
        const long prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
        switch (style & SS_TYPEMASK) {
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT:
            return DT_WORDBREAK | DT_EXPANDTABS | prefix;
        case SS_SIMPLE:
        case SS_LEFTNOWORDWRAP:
            return DT_SINGLELINE | DT_EXPANDTABS | prefix;
        default:
            return -1;
        }
    }
    if (class_of(control) == "Button") {
        const long wrap = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
        switch (style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            return DT_SINGLELINE;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
        case BS_3STATE:
        case BS_AUTO3STATE:
            // The box, and the gap between it and the text.
            box = GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE);
            return wrap;
        default:
            return -1;
        }
    }
    return -1;
}

// The fonts that texts are measured in.  A control's own font cannot be
// had from another process (WM_GETFONT answers nothing across it, and a
// font handle is the process's own), so it is made again from what the
// windows declare: a message box's texts are in the message font; a
// dialog's in the dialog font, MS Shell Dlg 8 pt, but for the controls
// that the caller names (ID=POINTS,WEIGHT), which set one of their own.
struct OwnFont {
    int id;
    int points;
    int weight;
};
std::vector<OwnFont> own_fonts;

// "ID=POINTS,WEIGHT", three decimal numbers, read into `own`.  (The CRT's
// scanf family, which MSVC deprecates, is not used.)
bool read_own_font(const wchar_t* text, OwnFont& own)
{
    int* const fields[] = {&own.id, &own.points, &own.weight};
    const wchar_t after[] = {L'=', L',', L'\0'};
    for (int i = 0; i < 3; i++) {
        wchar_t* end = nullptr;
        errno = 0;
        // long is int's size on Windows: ERANGE is any number beyond int.
        const long number = std::wcstol(text, &end, 10);
        if (end == text || errno == ERANGE || *end != after[i])
            return false;
        *fields[i] = static_cast<int>(number);
        text = end + 1;
    }
    return true;
}
bool in_message_box = false;

HFONT font_of(HWND control)
{
    if (in_message_box) {
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        return CreateFontIndirectW(&metrics.lfMessageFont);
    }
    int points = 8, weight = FW_NORMAL;
    for (const OwnFont& own : own_fonts)
        if (own.id == GetDlgCtrlID(control)) {
            points = own.points;
            weight = own.weight;
        }
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg");
}

// The room a control's text has, what it needs there and each of its
// lines' own widths, as print_control prints them.
std::string measured(HWND control)
{
    int box = 0;
    const long flags = text_flags(control, box);
    const std::wstring text = wide_text_of(control);
    if (flags < 0 || text.empty())
        return "-|-|-";
    RECT client = {};
    GetClientRect(control, &client);
    const int width = client.right - client.left - box;
    const int height = client.bottom - client.top;

    HDC dc = GetDC(control);
    HFONT font = font_of(control);
    HGDIOBJ before = SelectObject(dc, font);
    RECT needed = {0, 0, width, 0};
    DrawTextW(dc, text.c_str(), -1, &needed, static_cast<UINT>(flags) | DT_CALCRECT);
    std::string lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        RECT one = {0, 0, 0, 0};
        if (!line.empty())
            DrawTextW(dc, line.c_str(), -1, &one,
                      (static_cast<UINT>(flags) & DT_NOPREFIX) | DT_SINGLELINE | DT_EXPANDTABS |
                          DT_CALCRECT);
        lines += (lines.empty() ? "" : ",") + std::to_string(one.right - one.left);
        start = end + 1;
    }
    SelectObject(dc, before);
    DeleteObject(font);
    ReleaseDC(control, dc);
    return std::to_string(width) + "x" + std::to_string(height) + "|" +
           std::to_string(needed.right - needed.left) + "x" +
           std::to_string(needed.bottom - needed.top) + "|" + lines;
}

BOOL CALLBACK print_control(HWND control, LPARAM)
{
    // A check box's or a radio button's state; -1 for other controls.
    long checked = -1;
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    if (class_of(control) == "Button" &&
        (style == BS_CHECKBOX || style == BS_AUTOCHECKBOX || style == BS_RADIOBUTTON ||
         style == BS_AUTORADIOBUTTON || style == BS_3STATE || style == BS_AUTO3STATE)) {
        DWORD_PTR state = 0;
        SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
        checked = static_cast<long>(state);
    }
    std::printf("control=%llu|%d|%s|%d|%d|%ld|%s|%s\n",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(control)),
                GetDlgCtrlID(control), class_of(control).c_str(), IsWindowVisible(control) ? 1 : 0,
                IsWindowEnabled(control) ? 1 : 0, checked, measured(control).c_str(),
                text_of(control).c_str());
    return TRUE;
}

BOOL CALLBACK print_window(HWND window, LPARAM title)
{
    const std::string wanted = narrow(reinterpret_cast<const wchar_t*>(title));
    if (!IsWindowVisible(window))
        return TRUE;
    const std::string text = text_of(window);
    if (text.compare(0, wanted.size(), wanted) != 0)
        return TRUE;
    std::printf("window=%llu|%s|%s\n",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)),
                class_of(window).c_str(), text.c_str());
    // A message box's text is the label 0xFFFF.
    HWND label = GetDlgItem(window, 0xFFFF);
    in_message_box = label != nullptr && class_of(label) == "Static";
    EnumChildWindows(window, print_control, 0);
    return TRUE;
}

HWND window_named(const wchar_t* number)
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(number, nullptr, 10)));
}

// One command: arguments[1] is its name, arguments[0] the probe's.
int run(int count, wchar_t** arguments)
{
    if (count == 2 && std::wstring(arguments[1]) == L"dpi") {
        HDC screen = GetDC(nullptr);
        std::printf("dpi=%d\n", GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
        return 0;
    }
    if (count < 3) {
        std::printf("usage: windows_probe version|manifest|icons|shortcut FILE, "
                    "keys|delete KEY..., windows TITLE [ID=POINTS,WEIGHT]..., click WINDOW or "
                    "settext WINDOW TEXT; or serve\n");
        return 2;
    }
    const std::wstring what = arguments[1];
    if (what == L"version")
        return print_version(arguments[2]);
    if (what == L"manifest")
        return print_manifest(arguments[2]);
    if (what == L"icons")
        return print_icons(arguments[2]);
    if (what == L"shortcut")
        return print_shortcut(arguments[2]);
    if (what == L"keys")
        return print_keys(arguments + 2, count - 2);
    if (what == L"delete")
        return delete_keys(arguments + 2, count - 2);
    if (what == L"windows") {
        own_fonts.clear();
        for (int i = 3; i < count; i++) {
            OwnFont own = {};
            if (!read_own_font(arguments[i], own)) {
                std::printf("not ID=POINTS,WEIGHT: %s\n", narrow(arguments[i]).c_str());
                return 2;
            }
            own_fonts.push_back(own);
        }
        EnumWindows(print_window, reinterpret_cast<LPARAM>(arguments[2]));
        return 0;
    }
    if (what == L"click") {
        if (!PostMessageW(window_named(arguments[2]), BM_CLICK, 0, 0))
            return failed("PostMessage(BM_CLICK)");
        return 0;
    }
    if (what == L"settext" && count == 4) {
        DWORD_PTR done = 0;
        if (!SendMessageTimeoutW(window_named(arguments[2]), WM_SETTEXT, 0,
                                 reinterpret_cast<LPARAM>(arguments[3]), SMTO_ABORTIFHUNG, 5000,
                                 &done) ||
            !done)
            return failed("SendMessageTimeout(WM_SETTEXT)");
        return 0;
    }
    if (what == L"place") {
        RECT place = {};
        if (!GetWindowRect(window_named(arguments[2]), &place))
            return failed("GetWindowRect");
        std::printf("place=%ld,%ld,%ld,%ld\n", static_cast<long>(place.left),
                    static_cast<long>(place.top), static_cast<long>(place.right),
                    static_cast<long>(place.bottom));
        return 0;
    }
    // The bitmap's own size cannot be had from here (a bitmap handle is
    // the installer's), but the picture is a file the test has.
    if (what == L"picture") {
        const HWND control = window_named(arguments[2]);
        RECT room = {};
        if (!GetClientRect(control, &room))
            return failed("GetClientRect");
        if ((GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP) {
            std::printf("picture=none\n");
            return 0;
        }
        std::printf("picture=%ldx%ld\n", static_cast<long>(room.right - room.left),
                    static_cast<long>(room.bottom - room.top));
        return 0;
    }
    std::printf("unknown: %s\n", narrow(arguments[1]).c_str());
    return 2;
}

// Reads commands from standard input, one a line in UTF-8, its words
// separated by tabs, and runs each as if it were the probe's command line;
// after each, its exit code on a line "done=CODE".  Until the input ends.
int serve()
{
    std::string line;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::wstring> words = {L"windows_probe"};
        std::size_t start = 0;
        while (start <= line.size()) {
            std::size_t end = line.find('\t', start);
            if (end == std::string::npos)
                end = line.size();
            const std::string word = line.substr(start, end - start);
            std::wstring wide(word.size() + 1, L'\0');
            const int size =
                MultiByteToWideChar(CP_UTF8, 0, word.data(), static_cast<int>(word.size()),
                                    wide.data(), static_cast<int>(wide.size()));
            wide.resize(static_cast<std::size_t>(size > 0 ? size : 0));
            words.push_back(wide);
            start = end + 1;
        }
        std::vector<wchar_t*> arguments;
        for (std::wstring& word : words)
            arguments.push_back(word.data());
        const int status = run(static_cast<int>(arguments.size()), arguments.data());
        std::printf("done=%d\n", status);
        std::fflush(stdout);
        line.clear();
    }
    return 0;
}

// Holds what `what` and `arguments` name until standard input ends.
int hold(const std::wstring& what, wchar_t** arguments, int count)
{
    HANDLE held = nullptr;
    if (what == L"mutex" && count == 1) {
        held = CreateMutexW(nullptr, TRUE, arguments[0]);
    } else if (what == L"file" && count == 2) {
        const std::wstring sharing = arguments[1];
        const DWORD share =
            sharing == L"shared" ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
        held = CreateFileW(arguments[0], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE)
            held = nullptr;
    } else {
        std::printf("usage: windows_probe hold mutex NAME, or hold file FILE shared|exclusive\n");
        return 2;
    }
    if (held == nullptr)
        return failed("hold");
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(held);
    return 0;
}

// Started as an uninstaller is, it records that it ran, and fails.
int stand_in(int count, wchar_t** arguments)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring ran(path, length);
    ran = ran.substr(0, ran.find_last_of(L'\\') + 1) + L"ran.txt";
    std::string line;
    for (int i = 1; i < count; i++)
        line += (i > 1 ? " " : "") + narrow(arguments[i]);
    line += "\n";
    HANDLE record = CreateFileW(ran.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(record, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(record);
    }
    return 2;
}

} // namespace

int main()
{
    // DPI-aware, as the installer is: on Windows a program that is not is
    // laid out at 96 DPI and stretched, and would measure at 96 DPI.
    SetProcessDPIAware();
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr)
        return 2;
    if (count == 2 && std::wstring(arguments[1]) == L"serve")
        return serve();
    if (count >= 3 && std::wstring(arguments[1]) == L"hold")
        return hold(arguments[2], arguments + 3, count - 3);
    if (count >= 2 && arguments[1][0] == L'/')
        return stand_in(count, arguments);
    return run(count, arguments);
}
