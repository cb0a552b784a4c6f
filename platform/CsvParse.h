#pragma once
// The CSV reader on a file's bytes: the cells of valid UTF-8, as parseCsv gives them
// from the decoded text (Spreadsheet.h), each cell decoded once from its own bytes.
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace qv::sheet {

std::vector<std::vector<QString>> parseCsvUtf8(QByteArrayView text);

} // namespace qv::sheet
