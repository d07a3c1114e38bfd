// The layout of version information.
#include "parser.h"

namespace kvrc {

// The fixed part as 13 DWORDs (0xFEEF04BD, 0x00010000, file version high
// and low, product version high and low, flags mask, flags, OS, type,
// subtype, 0, 0), WORD count of values, then per value its path of block
// names and key joined by '\' (UTF-8, 0-terminated), WORD 0 for a text or
// 1 for numbers, WORD byte count and the bytes (a 0-terminated UTF-8 text,
// or 16-bit numbers, 32-bit with L). VarFileInfo's Translation names the
// library's language when no LANGUAGE statement does.

void Parser::versionNumbers(std::uint32_t& high, std::uint32_t& low)
{
    std::uint32_t part[4] = {};
    part[0] = word("version part");
    for (int i = 1; i < 4 && comma(); ++i) part[i] = word("version part");
    high = part[0] << 16 | part[1];
    low = part[2] << 16 | part[3];
}

void Parser::versionInfo(Resource& r, const Token& kind)
{
    r.language = language_;
    options(r.language);
    std::uint32_t fixed[13] = {0xFEEF04BDu, 0x00010000u};
    static const std::pair<const char*, int> kFixed[] = {
        {"FILEFLAGSMASK", 6}, {"FILEFLAGS", 7}, {"FILEOS", 8}, {"FILETYPE", 9}, {"FILESUBTYPE", 10}};
    for (;;) {
        const Token& t = lex_.peek();
        if (isKeyword(t, "FILEVERSION")) {
            lex_.next();
            versionNumbers(fixed[2], fixed[3]);
            continue;
        }
        if (isKeyword(t, "PRODUCTVERSION")) {
            lex_.next();
            versionNumbers(fixed[4], fixed[5]);
            continue;
        }
        int slot = -1;
        for (auto& [name, at] : kFixed)
            if (isKeyword(t, name)) slot = at;
        if (slot < 0) break;
        lex_.next();
        fixed[slot] = dword("version field");
    }
    std::vector<std::uint8_t> values;
    unsigned count = 0;
    versionBlock(kind, "", values, count, 1);
    Writer w{r.data};
    for (std::uint32_t v : fixed) w.u32(v);
    w.u16(count);
    r.data.insert(r.data.end(), values.begin(), values.end());
}

void Parser::versionBlock(const Token& owner, const std::string& path, std::vector<std::uint8_t>& out, unsigned& count,
                          int depth)
{
    if (depth > 8) throw ParseError{owner.loc, "version blocks nested more than 8 levels deep"};
    open(owner);
    while (!atClose(owner)) {
        Token kw = lex_.next();
        if (isKeyword(kw, "BLOCK")) {
            std::string name = text("the block's name");
            versionBlock(kw, path + name + "\\", out, count, depth + 1);
            continue;
        }
        if (!isKeyword(kw, "VALUE"))
            throw ParseError{kw.loc, "expected BLOCK or VALUE, found " + Expr<Lexer>::describe(kw)};
        std::string key = text("the value's name");
        std::vector<std::uint8_t> bytes;
        bool isText = false;
        Writer v{bytes};
        while (comma()) {
            if (lex_.peek().kind == Tok::String) {
                std::string s = text("a text");
                bytes.insert(bytes.end(), s.begin(), s.end());
                isText = true;
            } else {
                Value n = expr();
                if (n.isLong)
                    v.u32(static_cast<std::uint32_t>(n.v));
                else
                    v.u16(static_cast<std::uint16_t>(n.v));
            }
        }
        if (isText) bytes.push_back(0);
        if (bytes.size() > 0xFFFF) throw ParseError{kw.loc, "value '" + key + "' is longer than 65535 bytes"};
        if (count == 0xFFFF) throw ParseError{kw.loc, "more than 65535 version values"};
        if (!isText && bytes.size() >= 2 && iequals(path + key, "VarFileInfo\\Translation"))
            out_.setVersionLanguage(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
        Writer w{out};
        std::string full = path + key;
        out.insert(out.end(), full.begin(), full.end());
        w.u8(0);
        w.u16(isText ? 0 : 1);
        w.u16(static_cast<unsigned>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
        ++count;
    }
}

} // namespace kvrc
