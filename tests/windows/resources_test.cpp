// Kerbolo.exe and kerbolo-cli.exe (beside this program) carry what Explorer and the system read
// from a program file: the version information of the project's version, the program icon in
// every size the icon file was packed with, and the manifest (asInvoker, dpi awareness; the
// common controls 6 for the window program only).

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the running test program's own path up to and including its last backslash and appends
// name, so both programs under test are looked for in that same folder.
std::wstring besideThisProgram(const std::wstring& name) {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

// Each char becomes one wchar_t of the same value, which lets the narrow build macros be compared
// with the resource's wide strings.
std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end()); // ASCII only
}

// One program under test: the file name the suites look for, and whether it is the window program,
// which sets the common-controls expectation and whether the image test runs.
struct Program {
    const wchar_t* name;
    bool window; // draws controls: asks for the common controls 6
};
// Both suites are instantiated over these two entries, so every TEST_P runs once for each program.
const Program Programs[] = {{L"Kerbolo.exe", true}, {L"kerbolo-cli.exe", false}};

class ProgramFile : public testing::TestWithParam<Program> {
protected:
    // Resolved from the test's parameter as the fixture is built, before the test body runs.
    std::wstring path = besideThisProgram(GetParam().name);
};

// Reads a file's whole version block once, in the constructor. An empty buffer means there is
// none, and fixed() and text() check present() first, so a missing block yields nullptr or
// "(none)" rather than a query on an empty buffer.
class VersionInfo {
public:
    explicit VersionInfo(const std::wstring& path) {
        DWORD ignored = 0;
        // A size of 0 means the file has no version resource or cannot be read; data_ then stays
        // empty.
        const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size == 0)
            return;
        data_.resize(size);
        // A failed read clears the buffer, so present() reports false rather than leaving a sized
        // but unfilled block.
        if (!::GetFileVersionInfoW(path.c_str(), 0, size, data_.data()))
            data_.clear();
    }
    bool present() const { return !data_.empty(); }
    const VS_FIXEDFILEINFO* fixed() const {
        void* value = nullptr;
        UINT length = 0;
        // The "\\" query names the root block, the fixed-size structure; an answer shorter than
        // that structure counts as none.
        if (!present() || !::VerQueryValueW(data_.data(), L"\\", &value, &length) ||
            length < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }
    // A string of the U.S. English Unicode block; "(none)" where there is none.
    std::wstring text(const std::wstring& name) const {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
        if (!present() || !::VerQueryValueW(data_.data(), query.c_str(), &value, &length))
            return L"(none)";
        // The length is taken as counting a terminating null, so one character is dropped: "2.2"
        // arriving with length 4 gives 3 characters. A length of 0 gives an empty string.
        return std::wstring(static_cast<const wchar_t*>(value), length ? length - 1 : 0);
    }

private:
    std::vector<unsigned char> data_;
};

// The project's version as the version resource numbers it: "2.2" is 2.2.0.0.
std::vector<unsigned> versionNumbers(const char* version) {
    // Reads at most four decimal numbers separated by dots. As soon as a number is not followed by
    // a dot, or no digits are read, the list is padded with zeros to four. "2.2" gives {2, 2, 0,
    // 0}. "1.2.3.4.5" stops after four numbers. "x" pushes a 0 and pads to {0, 0, 0, 0}.
    std::vector<unsigned> numbers;
    // The const_cast is only there because strtoul's end pointer is a char**; the text is only
    // read.
    for (char* at = const_cast<char*>(version); numbers.size() < 4;) {
        char* end = nullptr;
        numbers.push_back(static_cast<unsigned>(std::strtoul(at, &end, 10)));
        if (end == at || *end != '.') {
            numbers.resize(4, 0);
            break;
        }
        at = end + 1;
    }
    return numbers;
}

// The four 16-bit parts of the fixed block must equal the project's version, the product version's
// high half must equal the file version's, and the string entries must equal the build macros.
TEST_P(ProgramFile, TheVersionInformationIsTheProjectsVersion) {
    const VersionInfo info(path);
    ASSERT_TRUE(info.present()) << "no version information";
    const VS_FIXEDFILEINFO* fixed = info.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const std::vector<unsigned> numbers = versionNumbers(KERBOLO_VERSION);
    // dwFileVersionMS holds the first two numbers as its high and low words, and dwFileVersionLS
    // holds the last two. For "2.2" the expected words are 2, 2, 0 and 0.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), numbers[0]);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), numbers[1]);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), numbers[2]);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), numbers[3]);
    // Only the high half of the product version is compared; its low half may differ from the file
    // version's.
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(info.text(L"FileVersion"), wide(KERBOLO_VERSION));
    EXPECT_EQ(info.text(L"ProductVersion"), wide(KERBOLO_VERSION));
    EXPECT_EQ(info.text(L"ProductName"), L"Kerbolo");
    // Compared exactly, case included, with each parameter's file name.
    EXPECT_EQ(info.text(L"OriginalFilename"), GetParam().name);
    EXPECT_EQ(info.text(L"LegalCopyright"), wide(KERBOLO_COPYRIGHT));
    // Any description passes, as long as the entry exists.
    EXPECT_NE(info.text(L"FileDescription"), L"(none)");
}

class ProgramModule : public ProgramFile {
protected:
    // Loaded as a data file and image resource, so resources can be read without running the
    // program. On failure the handle is null, which each test asserts against before any lookup,
    // and the destructor frees only a loaded module.
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ~ProgramModule() override {
        if (module)
            ::FreeLibrary(module);
    }
    // Copies one resource's raw bytes into a string. An absent resource or a failed lock gives an
    // empty string, which the tests read as missing.
    std::string resource(LPCSTR type, LPCSTR name) const {
        const HRSRC found = ::FindResourceA(module, name, type);
        if (!found)
            return {};
        const HGLOBAL loaded = ::LoadResource(module, found);
        const auto* bytes = static_cast<const char*>(::LockResource(loaded));
        return bytes ? std::string(bytes, ::SizeofResource(module, found)) : std::string{};
    }
};

#pragma pack(push, 2)
// One entry of an icon group resource. Packing to 2 makes it 14 bytes (4 bytes, two WORDs, a
// DWORD, a WORD) as the entries are laid out; default alignment would pad it to 16 and misplace
// every entry after the first.
struct IconGroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// The program icon (number 1) in each packed size, each image one the system makes an icon of
// at that size.
TEST_P(ProgramModule, TheProgramIconIsThereInEverySize) {
    ASSERT_NE(module, nullptr);
    const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEA(1));
    ASSERT_GE(group.size(), 6u) << "no program icon";
    // The group opens with a 6-byte header whose WORD at offset 4 is the image count. The next
    // line then requires exactly 6 + 14 bytes per entry, for example 76 bytes for five sizes.
    const auto count = *reinterpret_cast<const WORD*>(group.data() + 4);
    ASSERT_EQ(group.size(), 6 + count * sizeof(IconGroupEntry));
    std::vector<unsigned> sizes;
    for (WORD i = 0; i < count; ++i) {
        IconGroupEntry entry;
        // Copied rather than cast because entries sit at 6 + 14·i, where the DWORD field is not
        // aligned.
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        // A width byte of 0 stands for 256, the one size a byte cannot hold.
        const unsigned size = entry.width ? entry.width : 256;
        sizes.push_back(size);
        std::string image = resource(RT_ICON, MAKEINTRESOURCEA(entry.id));
        ASSERT_EQ(image.size(), entry.bytes) << "the image of " << size;
        // TRUE asks for an icon rather than a cursor. Asking for the entry's own size means the
        // bitmap checks below test the stored image and not a rescale.
        const HICON icon = ::CreateIconFromResourceEx(
            reinterpret_cast<PBYTE>(image.data()), static_cast<DWORD>(image.size()), TRUE,
            0x00030000, static_cast<int>(size), static_cast<int>(size), LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << "the system makes no icon of the image of " << size;
        ICONINFO parts{};
        ASSERT_TRUE(::GetIconInfo(icon, &parts));
        BITMAP colour{};
        ASSERT_TRUE(::GetObjectW(parts.hbmColor, sizeof colour, &colour));
        // The colour bitmap must be square at exactly the entry's size.
        EXPECT_EQ(colour.bmWidth, static_cast<LONG>(size));
        EXPECT_EQ(colour.bmHeight, static_cast<LONG>(size));
        ::DeleteObject(parts.hbmColor);
        ::DeleteObject(parts.hbmMask);
        ::DestroyIcon(icon);
    }
    // Sizes are collected in the group's order and must match KERBOLO_ICON_SIZES in that order.
    EXPECT_EQ(sizes, (std::vector<unsigned>{KERBOLO_ICON_SIZES}));
}

TEST_P(ProgramModule, TheManifestAsksForTheUsersRightsAndDpiAwareness) {
    ASSERT_NE(module, nullptr);
    const std::string manifest = resource(RT_MANIFEST, MAKEINTRESOURCEA(1));
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    // Plain substring searches over the manifest text rather than an XML parse, so any spelling
    // that contains these pieces passes.
    EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
    EXPECT_NE(manifest.find("<dpiAware"), std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    // A console program draws no controls: it does not ask for the common controls 6.
    EXPECT_EQ(manifest.find("Common-Controls") != std::string::npos, GetParam().window);
}

// The window program's own: the photograph as stored, the menu's images and the glyphs.
TEST_P(ProgramModule, TheWindowProgramCarriesItsImages) {
    if (!GetParam().window)
        GTEST_SKIP() << "a console program";
    ASSERT_NE(module, nullptr);
    // Resource 100 must be at least four bytes long, and its first three bytes must match.
    const std::string photo = resource(RT_RCDATA, MAKEINTRESOURCEA(100));
    ASSERT_GE(photo.size(), 4u);
    EXPECT_EQ(photo.substr(0, 3), "\xFF\xD8\xFF") << "a JPEG stream";
    // Loaded as DIB sections so the bitmaps keep their stored 32-bit depth.
    for (const int bitmap : {101, 110, 111, 112, 113, 114}) {
        const HBITMAP loaded = static_cast<HBITMAP>(::LoadImageW(
            module, MAKEINTRESOURCEW(bitmap), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_NE(loaded, nullptr) << bitmap;
        BITMAP seen{};
        ::GetObjectW(loaded, sizeof seen, &seen);
        EXPECT_EQ(seen.bmBitsPixel, 32) << bitmap;
        EXPECT_EQ(seen.bmHeight, 16) << bitmap;
        // All are 16 high; 101 must be 80 wide (five 16-pixel images) and the others 32 wide (two
        // 16-pixel states).
        EXPECT_EQ(seen.bmWidth, bitmap == 101 ? 80 : 32) << "five images, or two states";
        ::DeleteObject(loaded);
    }
}

// Each fixture needs its own instantiation; both take the same two programs.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramFile, testing::ValuesIn(Programs));
INSTANTIATE_TEST_SUITE_P(Programs, ProgramModule, testing::ValuesIn(Programs));

} // namespace
