// The command group's state at the caret (face, size, character set,
// attributes, alignment and spacing) and the typing style that new text
// takes, made from that group or from the text at the caret.
#include "text_engine_impl.h"

#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/records/document.h"
#include "kmf/runtime/library.h"

#include <cstring>

namespace kmf::text {

namespace {

// Items of the text command group.
constexpr int kItemFace = 51;
constexpr int kItemCharset = 52;
constexpr int kItemSize = 53;
// The first of four consecutive items, 54 to 57; item kItemBold + k goes with bit k of the font
// flags.
constexpr int kItemBold = 54;
constexpr int kItemAlignment = 59;
constexpr int kItemSpacing = 136;

// Passes the float's bit pattern, not its value: 1.0f travels as 0x3F800000. TypingFromGroup reads
// the size item back with the reverse copy, so the two must stay in step.
LONG_PTR FloatArg(float f)
{
    LONG bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return LONG_PTR(bits);
}

} // namespace

// m_typing holds one use of its style, given back here; -1 stands for no typing style. Code that
// replaces m_typing must go through this or the old use is never released.
void CTextEngine::ClearTypingStyle()
{
    if (m_typing != -1 && m_styles) m_styles->ReleaseStyle(m_typing);
    m_typing = -1;
}

// Shows the paragraph and font at the caret in the command group, then makes that font's style the
// typing style. The second part also runs without a group, so inserted text goes on in the style
// next to the caret.
void CTextEngine::UpdateCommandState()
{
    if (!m_caret.valid()) return;
    if (m_ui && m_group >= 0) {
        const size_t rec = ParagraphRecordOfLine(m_caret.line);
        if (rec < m_paras.size() && m_paras[rec] != -1) {
            m_ui->ExecuteItem(m_group, kItemAlignment, LONG_PTR(ParagraphAlignment(rec) & 15), 1);
            m_ui->ExecuteItem(m_group, kItemSpacing, FloatArg(ParagraphSpacing(rec)), 1);
        }
    }
    CharIt ch = m_caret.ch;
    // The character before the caret decides, as new text continues it; at the start of the text
    // the first character serves instead.
    if (ch != m_chars.begin()) --ch;
    if (ch->style == -1) return;
    if (m_ui && m_group >= 0) {
        if (IMorFontStyle* font = Font(ch->style)) {
            auto* service =
                static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
            int index = -1;
            // A face the font service cannot find leaves the face item as it was; the other items
            // are still updated.
            if (service && SUCCEEDED(service->FindFont(font->GetResolvedFaceName(), &index)))
                m_ui->ExecuteItem(m_group, kItemFace, LONG_PTR(index), 1);
            if (service) service->Release();
            m_ui->ExecuteItem(m_group, kItemSize, FloatArg(font->GetResolvedSize()), 1);
            m_ui->ExecuteItem(m_group, kItemCharset, LONG_PTR(font->GetResolvedCharSet()), 1);
            const DWORD flags = font->GetResolvedFlags();
            // 13 stands for on and 12 for off: TypingFromGroup tests the low two bits, and 13 & 3
            // is 1 while 12 & 3 is 0.
            for (int k = 0; k < 4; ++k) m_ui->SetItemState(m_group, kItemBold + k, (flags & (1u << k)) ? 13 : 12, 1);
        }
    }
    // The typing style takes a use of its own, so it outlives the character it came from when that
    // is deleted.
    if (m_styles && ch->style != m_typing) {
        m_styles->AddRefStyle(ch->style);
        ClearTypingStyle();
        m_typing = ch->style;
    }
}

// Makes a new style from what the command group shows, with fill in reference slot 1 and pen in
// slot 2. The caller owns one use of the returned id; -1 means there is no group, no style table
// or font service, or that creating or publishing failed.
LONG CTextEngine::TypingFromGroup(LONG fill, LONG pen)
{
    if (!m_ui || m_group < 0 || !m_styles) return -1;
    int attributes = 0;
    for (int k = 0; k < 4; ++k) {
        DWORD state = 0;
        if (SUCCEEDED(m_ui->GetItemState(m_group, kItemBold + k, &state)) && (state & 3u) == 1u) attributes |= 1 << k;
    }
    // Starting from zero gives a defined value for an item whose query writes nothing.
    LONG face = 0, charset = 0, sizeBits = 0;
    m_ui->QueryItem(m_group, kItemFace, reinterpret_cast<LONG_PTR>(&face));
    m_ui->QueryItem(m_group, kItemCharset, reinterpret_cast<LONG_PTR>(&charset));
    m_ui->QueryItem(m_group, kItemSize, reinterpret_cast<LONG_PTR>(&sizeBits));
    float size = 0;
    std::memcpy(&size, &sizeBits, sizeof size);
    auto* service = static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
    if (!service) return -1;
    LONG id = -1;
    IMorStyle* style = nullptr;
    const HRESULT hr =
        service->CreateFontStyle(int(face), m_styles, nullptr, attributes, size, BYTE(charset & 0xFF), -1, &id, &style);
    service->Release();
    if (FAILED(hr) || id == -1) {
        if (style) style->Release();
        return -1;
    }
    if (style) {
        // The count comes first so that slots 1 and 2 exist when they are set.
        style->SetRefCount(3);
        style->SetRef(1, fill);
        style->SetRef(2, pen);
        style->Release();
    }
    // Publishing may answer another id than the one created, so only published may be handed out.
    // When it fails, the use of the created id is given back here.
    LONG published = -1;
    if (FAILED(m_styles->EditStyle(id, &published, nullptr, FALSE))) {
        m_styles->ReleaseStyle(id);
        return -1;
    }
    return published;
}

// Follows a change in the command group: the font comes from the group anew, while fill and pen
// are carried over from the present typing style. Without a typing style there is nothing to
// rebuild, and TypingStyle makes one when it is needed.
void CTextEngine::RebuildTyping()
{
    if (m_typing == -1 || !m_ui || m_group < 0 || !m_styles) return;
    LONG fill = -1, pen = -1;
    IMorStyle* style = nullptr;
    if (SUCCEEDED(m_styles->GetStyle(m_typing, reinterpret_cast<void**>(&style), IID_IMorStyle)) && style) {
        style->GetRef(1, &fill);
        style->GetRef(2, &pen);
        style->Release();
    }
    // The old style is released only after its replacement exists, so a failure leaves the typing
    // style as it was.
    const LONG made = TypingFromGroup(fill, pen);
    if (made == -1) return;
    ClearTypingStyle();
    m_typing = made;
}

// Asks the document's tool host for its current style of the given kind, through a transfer
// context made just for the query. An answer other than -1 carries a use that the caller must
// release, as TypingStyle does.
LONG CTextEngine::CurrentStyle(LONG kind)
{
    if (!m_document || !m_styles) return -1;
    IMorDataTransfer* transfer = nullptr;
    IMorToolHost* host = nullptr;
    m_document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer));
    m_document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host));
    void* context = nullptr;
    LONG answer = -1;
    if (transfer && host && SUCCEEDED(transfer->CreateContextToDocument(&context))) {
        tagMORSTYLEQUERY query{sizeof query, 1, transfer, context, kind, -1};
        host->SendEvent(nullptr, DOCNOTIFY_STYLE_QUERY, &query);
        // The use is taken while the context still holds the style it made.
        answer = query.nAnswer;
        if (answer != -1 && FAILED(m_styles->AddRefStyle(answer))) answer = -1;
        transfer->FreeTransferContext(context);
    }
    if (host) host->Release();
    if (transfer) transfer->Release();
    return answer;
}

// Puts id into one reference slot of the typing style, such as 1 for fill or 2 for pen. Both
// opening and publishing may change the style's id, so m_typing is set to the last id obtained,
// the edited one if publishing fails.
void CTextEngine::TypingTakes(UINT slot, LONG id)
{
    if (m_typing == -1 || !m_styles) return;
    LONG edited = m_typing;
    IMorStyle* style = nullptr;
    if (FAILED(m_styles->EditStyle(m_typing, &edited, &style, TRUE))) return;
    if (style) {
        style->SetRefCount(3);
        style->SetRef(slot, id);
        style->Release();
    }
    LONG published = edited;
    m_typing = SUCCEEDED(m_styles->EditStyle(edited, &published, nullptr, FALSE)) ? published : edited;
}

// Answers the typing style, making it on first need and keeping it in m_typing. The use stays with
// m_typing, so whoever stores the id, as InsertText does for each character, must add its own. -1
// means no style could be found.
LONG CTextEngine::TypingStyle()
{
    if (m_typing != -1) return m_typing;
    // From the command group with the tools' current fill and pen; the
    // answers' uses are the new style's own references afterwards.
    const LONG fill = CurrentStyle(10), pen = CurrentStyle(12);
    m_typing = TypingFromGroup(fill, pen);
    if (m_styles) {
        if (fill != -1) m_styles->ReleaseStyle(fill);
        if (pen != -1) m_styles->ReleaseStyle(pen);
    }
    if (m_typing != -1) return m_typing;
    // Without a command group the text's own style at the caret serves.
    if (m_caret.valid() && m_styles) {
        CharIt ch = m_caret.ch;
        if (ch != m_chars.begin()) --ch;
        // This style is shared with the text, not made anew, hence the added use that
        // ClearTypingStyle later gives back.
        if (ch->style != -1) {
            m_styles->AddRefStyle(ch->style);
            m_typing = ch->style;
        }
    }
    return m_typing;
}

} // namespace kmf::text
