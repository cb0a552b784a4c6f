/*
 * Builds a Paradox table on disk through pxlib. The field definitions become pxlib's field
 * descriptions, the file is created from them, and each record is converted into one pxlib value
 * per field and inserted. The first refusal ends the writing, and the document is closed and
 * deleted either way.
 */
#include "ParadoxWriter.h"

#include "CodePage.h"

#include <QDateTime>
#include <QFile>
#include <cstring>

extern "C" { // the library's header declares plain C functions
#include <paradox.h>
}

namespace qvtest {

bool writeParadoxTable(const QString& path, const std::vector<ParadoxField>& defs,
                       const std::vector<std::vector<QVariant>>& records)
{
    PX_boot();
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, defs.size() * sizeof(pxfield_t), "fields"));
    for (size_t i = 0; i < defs.size(); ++i) {
        // The name is duplicated, so the description does not point into the caller's defs.
        fields[i].px_fname = PX_strdup(doc, defs[i].name);
        fields[i].px_ftype = defs[i].type;
        fields[i].px_flen = defs[i].length;
        fields[i].px_fdc = 0;
    }
    bool ok = PX_create_file(doc, fields, int(defs.size()), QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) >= 0;
    for (const auto& record : records) {
        if (!ok)
            break;
        std::vector<pxval_t*> values(defs.size(), nullptr);
        // Keeps the encoded bytes of text fields until the insert, since str.val points into them.
        std::vector<QByteArray> texts(defs.size());
        for (size_t i = 0; i < defs.size(); ++i) {
            MAKE_PXVAL(doc, values[i]);
            // A record shorter than defs leaves its last fields empty: with three fields and two
            // values, the third is null.
            const QVariant v = i < record.size() ? record[i] : QVariant();
            values[i]->isnull = v.isValid() ? 0 : 1;
            if (!v.isValid())
                continue;
            switch (defs[i].type) {
            case pxfAlpha:
                texts[i] = qv::toCodePage(v.toString());
                values[i]->value.str.val = texts[i].data();
                values[i]->value.str.len = int(texts[i].size());
                break;
            case pxfTimestamp: {
                if (v.typeId() == QMetaType::Double) {
                    // the milliseconds as they stand in the file
                    values[i]->value.dval = v.toDouble();
                    break;
                }
                const QDateTime t = v.toDateTime();
                pxval_t* ts = PX_make_timestamp(doc, t.date().year(), t.date().month(), t.date().day(),
                                                t.time().hour(), t.time().minute(), t.time().second());
                // Only the number pxlib worked out is wanted, so the temporary value is freed at
                // once.
                values[i]->value.dval = ts->value.dval;
                doc->free(doc, ts);
                break;
            }
            // Long, short and logical fields share the integer member; a true becomes 1.
            default:
                values[i]->value.lval = long(v.toLongLong());
                break;
            }
        }
        ok = PX_insert_record(doc, values.data()) >= 0;
        for (pxval_t* v : values)
            doc->free(doc, v);
    }
    PX_close(doc);
    PX_delete(doc);
    return ok;
}

} // namespace qvtest
