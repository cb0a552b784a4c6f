// Fuzz target of the report and form templates: the bytes as a template file. A
// template that cannot be used is refused with a PrintError naming the file; one
// that reads keeps its bands and objects when its page is written anew, and reads
// back with the new page.
#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "PrintTemplate.h"

using namespace qv::print;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    PrintTemplate t;
    try {
        t = parseTemplate(xml, QStringLiteral("Fuzz.rmf"));
    } catch (const PrintError& e) {
        fuzzCheck(e.text().contains(QStringLiteral("Fuzz.rmf")), "a refused template is named");
        return 0;
    }
    const QString path = fuzzFile(QStringLiteral("Fuzz.rmf"), data, size);
    if (path.isEmpty())
        return 0;
    PageSetup page = t.page;
    page.landscape = !page.landscape;
    page.left = 12.5;
    page.bottom = 7;
    try {
        savePageSetup(path, page);
    } catch (const PrintError& e) {
        fuzzCheck(!e.text().isEmpty(), "a refused page setup says why");
        return 0;
    }
    PrintTemplate back;
    try {
        back = loadTemplate(path);
    } catch (const PrintError&) {
        fuzzCheck(false, "a template whose page was written anew still reads");
    }
    fuzzCheck(back.page.landscape == page.landscape && back.page.left == page.left && back.page.bottom == page.bottom,
              "the new page reads back");
    fuzzCheck(back.bands.size() == t.bands.size(), "the bands stay as they were");
    for (size_t i = 0; i < t.bands.size(); ++i)
        fuzzCheck(back.bands[i].objects.size() == t.bands[i].objects.size(), "the objects stay as they were");
    return 0;
}
