// Font substitution: within a run, every font that is not installed gets the
// closest installed one, and the same one each time it is asked for again.
// The search goes from cheap to expensive: the face in ANSI_CHARSET, the
// groups of equivalent faces in "font.dat" beside the library, the installed
// face with the most similar name, and at last "Arial".
//
// The run's state is library-wide and used on the main thread.
#include "font_internal.h"
#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace kmf::fonts {
namespace {

constexpr size_t kTableNameLength = 255;

struct Substitution {
    LOGFONTA missing;
    LOGFONTA substitute;
};

struct SubstitutionState {
    int enabled = 0;
    std::vector<Substitution> list;
    // The table: lines of names separated by commas, each line ended by a
    // zero byte, an empty line after the last. Empty while not loaded.
    std::vector<char> table;
    bool tableLoaded = false;
};

SubstitutionState& SubstitutionRun()
{
    static SubstitutionState state;
    return state;
}

// "font.dat" in the folder of this library's file.
std::string TablePath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&KmfSubstituteFont), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return path + "font.dat";
}

// Read whole; two zero bytes behind; up to the first zero byte a carriage
// return becomes a comma and a line feed ends a line.
void LoadTable(SubstitutionState& st)
{
    st.tableLoaded = true;
    st.table.clear();
    const std::string path = TablePath();
    if (path.empty()) return;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    std::vector<char> text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.insert(text.end(), buffer, buffer + n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return;
    text.push_back(0);
    text.push_back(0);
    for (char& c : text) {
        if (c == 0) break;
        if (c == '\r')
            c = ',';
        else if (c == '\n')
            c = 0;
    }
    st.table = std::move(text);
}

template <class F>
void ForEachTableLine(const SubstitutionState& st, F&& f)
{
    const char* p = st.table.data();
    const char* end = p + st.table.size();
    while (p < end && *p) {
        const size_t length = strnlen(p, static_cast<size_t>(end - p));
        f(std::string(p, length));
        p += length + 1;
    }
}

// The names of a line in order; empty ones skipped, long ones cut.
std::vector<std::string> NamesOf(const std::string& line)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        std::string name = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name.size() > kTableNameLength) name.resize(kTableNameLength);
        if (!name.empty()) names.push_back(std::move(name));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

bool SameFace(const char* a, const char* b)
{
    return strncasecmp(a, b, LF_FACESIZE) == 0;
}

void Record(SubstitutionState& st, const LOGFONTA& missing, const LOGFONTA& substitute)
{
    for (const Substitution& s : st.list)
        if (SameFace(s.missing.lfFaceName, missing.lfFaceName) && s.missing.lfCharSet == missing.lfCharSet &&
            SameFace(s.substitute.lfFaceName, substitute.lfFaceName) && s.substitute.lfCharSet == substitute.lfCharSet)
            return;
    try {
        st.list.push_back(Substitution{missing, substitute});
    } catch (...) {
        // Not kept; the substitution itself still happens.
    }
}

// The line of the table whose names come closest to c's face (above 0.5),
// and of it the first installed name, into c.
bool SearchTable(SubstitutionState& st, LOGFONTA* c)
{
    if (!st.tableLoaded) LoadTable(st);
    if (st.table.empty()) return false;
    char face[LF_FACESIZE];
    CopyText(face, sizeof face, c->lfFaceName);
    double best = -1.0;
    LOGFONTA candidate{};
    ForEachTableLine(st, [&](const std::string& line) {
        const std::vector<std::string> names = NamesOf(line);
        double score = -1.0;
        for (const std::string& name : names) {
            const double s = StringSimilarity(name.c_str(), face);
            if (s > 0.5 && s > score) score = s;
        }
        if (score <= best) return;
        for (const std::string& name : names) {
            LOGFONTA trial = *c;
            CopyText(trial.lfFaceName, LF_FACESIZE, name.c_str());
            if (IsFontInstalled(trial)) {
                candidate = trial;
                best = score;
                return;
            }
        }
    });
    if (best <= 0.5) return false;
    *c = candidate;
    return true;
}

// The installed face of c's character set whose name is the most similar to
// c's face, into c's face.
bool SearchSimilarName(LOGFONTA* c)
{
    const ScreenDC dc;
    if (!dc.get()) return false;
    LOGFONTA all = *c;
    all.lfFaceName[0] = 0;
    all.lfPitchAndFamily = 0;
    char face[LF_FACESIZE];
    CopyText(face, sizeof face, c->lfFaceName);
    bool found = false;
    double best = 0.0;
    char bestFace[LF_FACESIZE] = {};
    EnumFontsEx(dc.get(), all, [&](const ENUMLOGFONTEXA& elf, const NEWTEXTMETRICEXA&, DWORD type) {
        if (!IsOutlineFontType(type)) return true;
        char enumerated[LF_FACESIZE];
        CopyText(enumerated, sizeof enumerated, elf.elfLogFont.lfFaceName);
        const double s = StringSimilarity(face, enumerated);
        if (!found || s > best) {
            found = true;
            best = s;
            CopyText(bestFace, sizeof bestFace, enumerated);
        }
        return true;
    });
    if (found) CopyText(c->lfFaceName, LF_FACESIZE, bestFace);
    return found;
}

// Each name with "\" and "|" escaped, then "|".
void AppendName(std::string* text, const char* name)
{
    for (size_t i = 0; i < LF_FACESIZE && name[i]; ++i) {
        if (name[i] == '\\' || name[i] == '|') text->push_back('\\');
        text->push_back(name[i]);
    }
    text->push_back('|');
}

void Report(const SubstitutionState& st)
{
    if (st.list.empty() || !IsDrawAppUIAvailable()) return;
    IMorUIManager* manager = KmfGetGlobalUIManager(FALSE);
    if (!manager) return;
    try {
        std::string text;
        for (const Substitution& s : st.list) {
            AppendName(&text, s.missing.lfFaceName);
            AppendName(&text, s.substitute.lfFaceName);
        }
        int row = -1;
        if (SUCCEEDED(manager->FindGroup(GUID_AppSettingsGroup, &row)) && row != -1)
            manager->ExecuteItem(row, KMF_ITEM_FONT_SUBSTITUTIONS, reinterpret_cast<LONG_PTR>(text.c_str()), 0);
    } catch (...) {
        // No report without memory for its text.
    }
    manager->Release();
}

} // namespace
} // namespace kmf::fonts

void KmfBeginFontSubstitution()
{
    using namespace kmf::fonts;
    SubstitutionState& st = SubstitutionRun();
    st.enabled = 1;
    st.list.clear();
}

void KmfEndFontSubstitution()
{
    using namespace kmf::fonts;
    SubstitutionState& st = SubstitutionRun();
    Report(st);
    st.list.clear();
    st.table.clear();
    st.table.shrink_to_fit();
    st.tableLoaded = false;
    st.enabled = 0;
}

int KmfIsFontSubstitutionEnabled()
{
    using namespace kmf::fonts;
    return SubstitutionRun().enabled;
}

int KmfSubstituteFont(LOGFONTA* lf)
{
    using namespace kmf::fonts;
    SubstitutionState& st = SubstitutionRun();
    if (!lf || !st.enabled) return 0;
    if (IsFontInstalled(*lf)) return 0;
    for (const Substitution& s : st.list)
        if (SameFace(s.missing.lfFaceName, lf->lfFaceName) && s.missing.lfCharSet == lf->lfCharSet) {
            *lf = s.substitute;
            return 1;
        }
    const LOGFONTA asked = *lf;
    LOGFONTA c = asked;

    // The face exists in the ANSI set.
    c.lfCharSet = ANSI_CHARSET;
    if (IsFontInstalled(c)) {
        Record(st, asked, c);
        lf->lfCharSet = ANSI_CHARSET;
        return 1;
    }
    c.lfCharSet = asked.lfCharSet;
    if (SearchTable(st, &c)) {
        Record(st, asked, c);
        *lf = c;
        return 1;
    }
    if (SearchSimilarName(&c)) {
        Record(st, asked, c);
        CopyText(lf->lfFaceName, LF_FACESIZE, c.lfFaceName);
        return 1;
    }
    c = asked;
    c.lfCharSet = ANSI_CHARSET;
    if (SearchSimilarName(&c)) {
        Record(st, asked, c);
        lf->lfCharSet = ANSI_CHARSET;
        CopyText(lf->lfFaceName, LF_FACESIZE, c.lfFaceName);
        return 1;
    }
    CopyText(c.lfFaceName, LF_FACESIZE, "Arial");
    c.lfCharSet = ANSI_CHARSET;
    Record(st, asked, c);
    CopyText(lf->lfFaceName, LF_FACESIZE, "Arial");
    lf->lfCharSet = ANSI_CHARSET;
    return 1;
}
