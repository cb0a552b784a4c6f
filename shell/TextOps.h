#pragma once
// Small text operations shared by many windows: pinyin initials of Chinese text,
// escaping for XML and the mobile network of a number.
#include <QString>

// Every character from U+4E00 to U+9FA5 replaced by the initial letter (lower case)
// of its most common Mandarin reading; all other characters unchanged. The result has
// the length of the text.
QString PinyinInitialsOfText(const QString& text);
// Appends the initials of the text as PinyinInitialsOfText gives them, with the
// Latin letters in upper case, without a string of its own.
void AppendUpperPinyinInitials(QString& out, QStringView text);

// The initial of one character: with firstLetterOnly the initial of its most common
// reading, otherwise the initials of all its readings (most common first). A
// character outside U+4E00..U+9FA5 comes back as it is; an empty text gives empty.
QString PinyinInitialsOfChar(const QString& ch, bool firstLetterOnly);

// The text with & < > ' " written as XML entities.
QString XmlEscapeText(const QString& text);

// "移动", "联通", "电信" or "未知" by the first three digits of a mobile number
// (after a leading "+86" or "86").
QString GetMobileCarrier(const QString& number);
