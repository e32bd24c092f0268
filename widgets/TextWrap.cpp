/*
 * Breaks text into lines that fit a pixel width, measuring each token with markup tags stripped.
 * WrapText appends its lines to the caller's vector and removes only the empty lines it added
 * itself. ExpandLineBreakTags turns "{n}" tags into newline characters before wrapping.
 */
#include "widgets/TextWrap.h"

#include <algorithm>

#include "widgets/Markup.h"
#include "shell/text/Font.h"
#include "shell/foundation/TextHelpers.h"

// For example, "a{n}b" becomes "a\nb"; the index skips the two remaining tag characters.
std::wstring ExpandLineBreakTags(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, L"{n}") == 0) {
            out += L'\n';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void WrapText(const std::wstring& text, std::vector<std::wstring>& lines, int width, int spacing,
              const pf::Font& font, const std::wstring& delimiters) {
    std::vector<std::wstring> tokens;
    pf::Tokenize(text, tokens, delimiters, true);
    // This is remembered so the final erase leaves lines already in the vector untouched.
    const size_t firstNew = lines.size();
    std::wstring pending;
    long long pendingWidth = 0;
    for (const std::wstring& token : tokens) {
        pf::Point size;
        font.MeasureText(size, StripMarkupTags(token), spacing);
        const long long w = size.x;
        const bool hasNewline = token.find(L'\n') != std::wstring::npos;
        // The comparison is strict. With width 100, pending width 60 and a token of width 40, the
        // sum is 100, which is not below 100, so the line wraps.
        if (pendingWidth + w < width && !hasNewline) {
            pending += token;
            pendingWidth += w;
            continue;
        }
        // An empty pending line is pushed here too, and the final erase removes it.
        lines.push_back(pf::Trim(pending));
        // A space or hyphen that overflows is dropped instead of starting the next line.
        if (token == L" " || token == L"-") {
            pending.clear();
            pendingWidth = 0;
        } else if (token[0] == L'\n') {
            pending.clear();
            pendingWidth = 0;
            const auto newlines = std::count(token.begin(), token.end(), L'\n');
            // The first newline ends the current line, and each extra one adds a " " line that
            // survives the erase. For example, "\n\n\n" adds two such lines.
            for (long i = 1; i < newlines; ++i) lines.push_back(L" ");
        } else {
            pending = token;
            pendingWidth = w;
        }
    }
    // The last line is kept untrimmed, and only if it has nonzero width.
    if (pendingWidth > 0) lines.push_back(pending);
    lines.erase(std::remove(lines.begin() + long(firstNew), lines.end(), std::wstring()), lines.end());
}
