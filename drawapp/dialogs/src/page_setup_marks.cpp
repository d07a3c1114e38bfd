// The Prepress Marks page of the Document Properties sheet (template 1814):
// the marks layer's settings, written on OK only.
#include "dialogs/page_setup_pages.h"

namespace {

constexpr int kMarksLayer = -5;
enum MarksCode : int { MARKS_VISIBLE = 1, MARKS_PRINTABLE = 2, MARKS_WORD = 10 };

constexpr int kShowMarks = 1415;
constexpr int kPrintMarks = 1409;
// The check boxes of the marks word's bits 0-9.
constexpr int kMarkBoxes[10] = {1420, 1417, 1419, 1418, 1416, 1414, 1411, 1413, 1412, 1410};

} // namespace

CPageSetupMarksPage::CPageSetupMarksPage() : CPropertyPage(IDD) {}

void CPageSetupMarksPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    for (int i = 0; i < 10; ++i) DDX_Check(pDX, kMarkBoxes[i], m_bMarks[i]);
    DDX_Check(pDX, kShowMarks, m_bShowMarks);
    DDX_Check(pDX, kPrintMarks, m_bPrintMarks);
}

BOOL CPageSetupMarksPage::OnInitDialog()
{
    // Bit i belongs to kMarkBoxes[i]: a word of 5 has bits 0 and 2 set and checks controls 1420
    // and 1419.
    const LONG_PTR word = m_Document.Get(kMarksLayer, MARKS_WORD);
    for (int i = 0; i < 10; ++i) m_bMarks[i] = (word >> i) & 1 ? 1 : 0;
    m_bShowMarks = m_Document.Get(kMarksLayer, MARKS_VISIBLE) ? 1 : 0;
    m_bPrintMarks = m_Document.Get(kMarksLayer, MARKS_PRINTABLE) ? 1 : 0;
    // Called last because the base class runs UpdateData(FALSE), which copies the members loaded
    // above into the check boxes.
    return CPropertyPage::OnInitDialog();
}

void CPageSetupMarksPage::OnOK()
{
    // Fetches the boxes first, since the word and both flags are taken from the members.
    UpdateData(TRUE);
    // Starts from zero, so it holds bits 0 to 9 and nothing of the word read in OnInitDialog.
    LONG_PTR word = 0;
    for (int i = 0; i < 10; ++i)
        if (m_bMarks[i]) word |= LONG_PTR(1) << i;
    m_Document.Set(kMarksLayer, MARKS_WORD, word);
    m_Document.Set(kMarksLayer, MARKS_VISIBLE, m_bShowMarks);
    m_Document.Set(kMarksLayer, MARKS_PRINTABLE, m_bPrintMarks);
    CPropertyPage::OnOK();
}
