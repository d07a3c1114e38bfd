// The file dialogs' window-free parts: the all-supported filter, results copied into the
// callers' buffers, and cached previews.
#include "filedlg_logic.h"

#include "thumbcache/thumb_block.h"
#include "thumbcache/thumb_cache.h"
#include "kbl32c.h"
#include "kvl32c.h"

#include <cstring>
#include <vector>

namespace filedlg {

std::string MakeAllSupportedFilter(const std::string& filter, const std::string& format)
{
    std::string text = filter;
    if (!text.empty() && text.back() == '|') text.pop_back();
    if (text.empty() || text.back() != '|') text += '|';
    std::string patterns;
    bool inPatterns = false;
    for (char c : text) {
        if (c == '|') {
            if (inPatterns) patterns += ';';
            inPatterns = !inPatterns;
        } else if (inPatterns) {
            patterns += c;
        }
    }
    if (!patterns.empty() && patterns.back() == ';') patterns.pop_back();
    for (char& c : patterns) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // The format comes from our own resources; only its three "%s" are filled.
    std::string out;
    const std::string* args[] = {&patterns, &patterns, &text};
    int next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next < 3) {
            out += *args[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

bool CopyOut(char* buffer, int size, const std::string& text)
{
    if (!buffer || size < 1 || text.size() + 1 > static_cast<size_t>(size)) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

short GetCachedPreview(const char* path, BOOL force)
{
    if (!path || std::strlen(path) < 3) return 0;
    // The key every program of the suite gives a file's entry.
    std::string key;
    ThumbTime time = 0;
    if (!ThumbCacheKeyOf(path, &key, &time)) return 0;
    std::vector<uint8_t> buffer(11000);
    int size = 0;
    if (!force && ThumbCacheRead(key.c_str(), time, buffer.data(), static_cast<int>(buffer.size()), &size))
        if (short image = ThumbFromBlock(buffer.data(), static_cast<size_t>(size))) return image;

    int code = KBLGetFormatFile(path);
    if (code == 0) code = KVLGetFormatFile(path);
    if (code == 0) return 0;
    short image = 0;
    bool store = false;
    if (code >= 1 && code <= 999) {
        FileInfoRecord info{};
        if (KBLGetInfoFile(path, &info)) {
            // Only pictures slow to decode are worth a cache entry.
            store = info.dataBytes > ThumbCacheGetSizeLimit() && info.fileSize > 6000;
            image = KBLLoadImagePreviewOffset(nullptr, path, 0, 100, 100, nullptr);
        }
    } else if (code >= 1001 && code <= 1999) {
        store = true;
        image = KVLLoadImagePreviewOffset(path, 0, 100, 100, 0);
    }
    if (image && store && KBLbpp(image) > 8) {
        const short eight = KBLCreateImage8from24(image);
        KBLDeleteImage(image);
        image = eight;
    }
    // Native drawings carry their own previews.
    if (image && store && code != 1030 && code != 1040 && code != 1041 &&
        ThumbToBlock(image, buffer.data(), buffer.size(), &size))
        ThumbCacheWrite(key.c_str(), time, buffer.data(), size);
    return image;
}

} // namespace filedlg
