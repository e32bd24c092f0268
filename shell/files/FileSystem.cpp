/*
 * Helpers of any FileSystem, built only on its virtual calls: reading whole files, writing user
 * files, turning engine paths into archive names and checking paths from data. Reads try the data
 * source before the user folder. Writes open a FileImpl, feed it in int-sized chunks and close it,
 * so the old file is replaced only when every step succeeded. WriteSmallUserFile keeps to the same
 * size limit that small reads are given.
 */
#include "shell/files/FileSystem.h"

#include <cerrno>
#include <climits>

#include "shell/foundation/Log.h"
#include "shell/foundation/OsPathText.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/platform/LocalFiles.h"
#include "shell/platform/PathResolve.h"

namespace pf {

uint8_t* ResizeBuffer(FileBuffer& buffer, size_t n) {
    // One byte more than asked, zeroed, so the content is always followed by a 0; ContentSize
    // leaves it out. n = 10 gives 11 bytes.
    buffer.assign(n + 1, 0);
    return buffer.data();
}

void ScrambleBytes(uint8_t* dst, size_t length, const uint8_t* src) {
    // XOR with 1 flips the lowest bit: 0x61 becomes 0x60, and 0x60 becomes 0x61 again.
    for (size_t i = 0; i < length; ++i) dst[i] = static_cast<uint8_t>(src[i] ^ 1);
}

std::string NormalizeArchiveName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // Runs of separators become one '/', and none starts the name: "\\A//b" gives "a/b".
        if (c == '/' || c == '\\') {
            if (!out.empty() && out.back() != '/') out += '/';
        } else if (out.empty() && (c == ' ' || c == '\t')) {
            // leading blanks go
        } else {
            // Only ASCII capitals are lowered; the bytes of UTF-8 characters pass unchanged.
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    // Trailing blanks and tabs are cut; npos (an empty result) erases from 0.
    size_t end = out.find_last_not_of(" \t");
    out.erase(end == std::string::npos ? 0 : end + 1);
    return out;
}

std::string NormalizeArchivePath(const std::wstring& path) { return NormalizeArchiveName(ToUtf8(path)); }

std::wstring UserFolderPath(FileSystem& fs) {
    // Doubling from 512 to 1 << 20 characters gives twelve tries before answering empty.
    for (int size = 512; size <= (1 << 20); size *= 2) {
        std::wstring buffer(static_cast<size_t>(size), L'\0');
        fs.GetUserPath(&buffer[0], size);
        // npos (no terminating 0 in the buffer) also counts as not fitting.
        const size_t length = buffer.find(L'\0');
        // A path that did not fit comes back empty; a bigger buffer is tried.
        if (length != 0 && length != std::wstring::npos) return buffer.substr(0, length);
    }
    return std::wstring();
}

std::string UserOsPath(FileSystem& fs, const std::wstring& relative) {
    return ResolvePath(ToOsPath(UserFolderPath(fs)), ToUtf8(relative));
}

bool StaysInsideFolder(const std::wstring& path) {
    // fits stays true while there is no NUL and no ".." part; names turns true at the first part
    // that is neither empty nor ".".
    bool names = false, fits = path.find(L'\0') == std::wstring::npos;
    // The <= makes one more pass after a trailing separator: "a/" gives the parts "a" and "".
    // "./." names nothing and is refused.
    for (size_t pos = 0; fits && pos <= path.size();) {
        size_t end = path.find_first_of(L"/\\", pos);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring part = path.substr(pos, end - pos);
        fits = part != L"..";
        names = names || (!part.empty() && part != L".");
        pos = end + 1;
    }
    if (fits && names) return true;
    // The log shows the path only up to its first NUL.
    DebugStream() << L"refused the path '" << path.substr(0, path.find(L'\0'))
                  << L"': a path from data or a script stays inside its folder";
    return false;
}

bool FileSystem::ReadResourceFileChecked(FileBuffer& buffer, const std::wstring& path, bool& checked) {
    checked = false;
    return ReadResourceFile(buffer, path);
}

bool ReadDataOrUserFile(FileSystem& fs, FileBuffer& buffer, const std::wstring& path) {
    // The user folder is tried only when the data source has no such file.
    return fs.ReadResourceFile(buffer, path) || fs.ReadUserFile(buffer, path, true);
}

bool FileSystem::ReadSmallFile(FileBuffer& buffer, const std::wstring& path, size_t limit, bool& tooLarge) {
    tooLarge = false;
    if (!ReadDataOrUserFile(*this, buffer, path)) return false;
    // The size is judged after the whole file is read. With the 4 MB limit, 4 MB plus one byte of
    // content clears the buffer and sets tooLarge.
    if (ContentSize(buffer) <= limit) return true;
    buffer.clear();
    tooLarge = true;
    return false;
}

bool UserEntryExists(FileSystem& fs, const std::wstring& path) {
    if (UserFolderPath(fs).empty() || path.empty()) return false;
    // A link to nothing holds nothing to lose: it is replaced like a missing file.
    auto holds = [&fs](const std::wstring& name) {
        const std::string os = UserOsPath(fs, name);
        return PathTaken(os) && !IsDanglingLink(os);
    };
    // Either the scrambled name or the plain name counts as an entry.
    return holds(path + L"e") || holds(path);
}

bool WriteUserFile(FileSystem& fs, const std::wstring& path, const std::string& bytes, bool scramble) {
    return WriteUserFile(fs, path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scramble);
}

bool WriteUserFile(FileSystem& fs, const std::wstring& path, const uint8_t* data, size_t size, bool scramble) {
    FileImpl* file = nullptr;
    // Flags 0: the user folder.
    bool ok = fs.OpenFileForWrite(file, path, 0, scramble);
    // errno is read right after the failed open. Other open failures leave file null, skip the
    // loop and reach the general log line below.
    if (!ok && errno == ENAMETOOLONG) {
        DebugStream() << "can't write the file '" << path << "': its name or its path is too long to be read back";
        return false;
    }
    for (size_t done = 0; ok && done < size;) {
        // Write takes an int, so each call gets at most INT_MAX bytes: 5 GB takes three calls.
        // Size 0 never calls Write, and Close alone decides.
        size_t n = size - done < static_cast<size_t>(INT_MAX) ? size - done : INT_MAX;
        ok = file->Write(data + done, static_cast<int>(n));
        done += n;
    }
    // Close runs even after a failed write; a write failure keeps ok false whatever Close answers.
    if (file) ok = file->Close() && ok;
    SafeDelete(file);
    if (!ok) DebugStream() << "can't write the file '" << path << "'";
    return ok;
}

}  // namespace pf

namespace pf {

bool WriteSmallUserFile(FileSystem& fs, const std::wstring& path, const std::string& bytes, const char* what) {
    // Same bound as ReadSmallFile (content <= limit): exactly 4 MB is written, one byte more is
    // refused.
    if (bytes.size() > kSmallFileLimit) {
        DebugStream() << what << ": '" << path << "' is not saved: " << bytes.size() << " bytes, larger than "
                      << (kSmallFileLimit >> 20) << " MB, could not be read back; the old file stays";
        return false;
    }
    return WriteUserFile(fs, path, bytes);
}

}  // namespace pf
