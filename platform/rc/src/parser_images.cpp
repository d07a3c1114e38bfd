// Bitmaps, icons and cursors: the image files of a script as resources.
#include "parser.h"

namespace kvrc {

// Asks for 24 bytes rather than the signature's 8, because iconOrCursor() then reads the width at
// offset 16 and the height at offset 20 with no check of its own. The letters tested at offset 12
// are the type of the first chunk, IHDR, which holds these sizes.
bool Parser::isPng(const std::vector<std::uint8_t>& d)
{
    static const std::uint8_t kSig[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return d.size() >= 24 && std::equal(std::begin(kSig), std::end(kSig), d.begin()) && d[12] == 'I' && d[13] == 'H' &&
           d[14] == 'D' && d[15] == 'R';
}

// Big-endian, as PNG stores its numbers. There is no bounds check: the caller must know that d
// holds at + 4 bytes.
std::uint32_t Parser::be32(const std::vector<std::uint8_t>& d, size_t at)
{
    return static_cast<std::uint32_t>(d[at]) << 24 | static_cast<std::uint32_t>(d[at + 1]) << 16 |
           static_cast<std::uint32_t>(d[at + 2]) << 8 | d[at + 3];
}

// Little-endian, as in BMP and ICO files. It starts at the highest byte and shifts down, so 28 01
// with bytes = 2 gives 0x0128. The caller checks the bounds, and bytes may be at most 4.
std::uint32_t Parser::le(const std::vector<std::uint8_t>& d, size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | d[at + static_cast<size_t>(i)];
    return v;
}

Token Parser::fileToken(const char* what)
{
    Token f = lex_.next();
    if (f.kind != Tok::String)
        throw ParseError{f.loc,
                         std::string("expected the file of the ") + what + ", found " + Expr<Lexer>::describe(f)};
    return f;
}

// A PNG is kept whole. A BMP loses its 14-byte file header, since a bitmap resource starts at the
// info header.
void Parser::bitmap(Resource& r, const Token&)
{
    r.language = language_;
    options(r.language);
    Token f = fileToken("bitmap");
    std::vector<std::uint8_t> d = fileBytes(f);
    if (isPng(d)) {
        r.data = std::move(d);
    } else if (d.size() > 14 + 12 && d[0] == 'B' && d[1] == 'M') {
        const std::uint32_t header = le(d, 14, 4);
        // The info header's first DWORD is its own size, and 12 is the smallest kind. The
        // subtraction cannot wrap, because the branch requires more than 26 bytes.
        if (header < 12 || header > d.size() - 14) throw ParseError{f.loc, "'" + f.text + "' is a damaged bitmap"};
        r.data.assign(d.begin() + 14, d.end());
    } else {
        throw ParseError{f.loc, "'" + f.text + "' is neither a PNG nor a BMP file"};
    }
}

// One statement gives several resources: r becomes the group, a directory of the images, and each
// image is added to out_ under an id of its own that the group refers to.
void Parser::iconOrCursor(Resource& r, const Token& kind)
{
    const bool cursor = isKeyword(kind, "CURSOR");
    r.language = language_;
    options(r.language);
    Token f = fileToken(cursor ? "cursor" : "icon");
    std::vector<std::uint8_t> d = fileBytes(f);
    struct Image {
        unsigned w, h, planes, bits, hotX, hotY;
        std::vector<std::uint8_t> data;
    };
    std::vector<Image> images;
    auto damaged = [&] { return ParseError{f.loc, "'" + f.text + "' is a damaged " + (cursor ? "cursor" : "icon")}; };
    if (isPng(d)) {
        const std::uint32_t w = be32(d, 16), h = be32(d, 20);
        if (w == 0 || h == 0 || w > 256 || h > 256)
            throw ParseError{f.loc, "'" + f.text + "' is larger than 256 pixels"};
        // A bare PNG has no directory, so it becomes a group of one image with its hot spot at 0,
        // 0.
        images.push_back({w, h, 1, 32, 0, 0, d});
    } else if (d.size() >= 6 && le(d, 0, 2) == 0 && le(d, 2, 2) == (cursor ? 2u : 1u)) {
        const unsigned count = le(d, 4, 2);
        if (count == 0 || d.size() - 6 < count * 16u) throw damaged();
        for (unsigned i = 0; i < count; ++i) {
            const size_t e = 6 + i * 16u;
            const std::uint32_t size = le(d, e + 8, 4), offset = le(d, e + 12, 4);
            // The offset is tested first so that the subtraction cannot wrap. In a file of 100
            // bytes, offset 90 with size 20 fails because 20 > 10.
            if (offset > d.size() || size > d.size() - offset || size == 0) throw damaged();
            // Width and height are single bytes in the directory, where 0 stands for 256.
            Image im{d[e] ? d[e] : 256u,
                     d[e + 1] ? d[e + 1] : 256u,
                     le(d, e + 4, 2),
                     le(d, e + 6, 2),
                     0,
                     0,
                     std::vector<std::uint8_t>(d.begin() + offset, d.begin() + offset + size)};
            if (cursor) { // the file keeps the hot spot where icons have planes and bits
                im.hotX = im.planes;
                im.hotY = im.bits;
                im.planes = 1;
                im.bits = 32;
            }
            images.push_back(std::move(im));
        }
    } else {
        throw ParseError{f.loc, "'" + f.text + "' is neither a PNG nor an " + (cursor ? ".cur" : ".ico") + " file"};
    }
    // A hot spot in the script replaces those of the file for every image, so it must fit the
    // smallest: x = 40 is refused if one image is 32 wide.
    if (cursor && comma()) {
        unsigned x = word("hot spot x");
        expectComma("the hot spot's y");
        unsigned y = word("hot spot y");
        for (Image& im : images) {
            if (x >= im.w || y >= im.h) throw ParseError{f.loc, "the hot spot lies outside the cursor"};
            im.hotX = x;
            im.hotY = y;
        }
    }
    Writer g{r.data};
    g.u16(0);
    g.u16(cursor ? 2 : 1);
    g.u16(static_cast<unsigned>(images.size()));
    for (Image& im : images) {
        // Icons and cursors draw their ids from the same counter. A counter of 0 means that the
        // ids are used up, so no image gets id 0.
        if (nextImageId_ == 0) throw ParseError{f.loc, "more than 65535 icon and cursor images"};
        Resource image;
        image.type = cursor ? 1 : 3;
        image.id = nextImageId_++;
        image.language = r.language;
        Writer w{image.data};
        if (cursor) {
            w.u16(im.hotX);
            w.u16(im.hotY);
        }
        image.data.insert(image.data.end(), im.data.begin(), im.data.end());
        if (cursor) {
            // A cursor's entry has WORD sizes, and its height counts the colour and mask halves
            // together: a 32 by 32 cursor is entered as 32 by 64.
            g.u16(im.w);
            g.u16(im.h * 2);
        } else {
            g.u8(im.w >= 256 ? 0 : im.w);
            g.u8(im.h >= 256 ? 0 : im.h);
            g.u8(0);
            g.u8(0);
        }
        g.u16(im.planes);
        g.u16(im.bits);
        // The size includes the 4 bytes of hot spot put before a cursor's image. Size and id must
        // be read before the resource is moved away below.
        g.u32(static_cast<std::uint32_t>(image.data.size()));
        g.u16(image.id);
        out_.addResource(std::move(image), f.loc);
    }
}

} // namespace kvrc
