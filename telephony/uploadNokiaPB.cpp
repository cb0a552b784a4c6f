/*
 * Fills an editable grid with customer contacts from a packet file and sends them to a phone over
 * TCP. On an upload click it first asks the phone for its own contacts, downloads them to a file,
 * takes the matching ones out of the grid and returns a question for the user. After a yes the
 * grid is read again and sent to the host and port found during that check. The grid's model is
 * the shared state: loading and the duplicate check write it, and the upload reads it. SetWinPB(3)
 * must have been called before a click does anything.
 */
#include "uploadNokiaPB.h"

#include "DownMobileRecords.h"
#include "PhoneBookRules.h"
#include "PhoneRequest.h"

#include "AppPaths.h"
#include "Clock.h"
#include "DialServices.h"
#include "LineGrid.h"
#include "MsgBox.h"
#include "PhoneTcpExchange.h"
#include "Report.h"
#include "ShowProgress.h"
#include "WindowKit.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The list's columns: field and caption, in the window's order.
QList<qv::grid::LineColumn> uploadColumns()
{
    const std::pair<const char16_t*, const char16_t*> cols[] = {
        {u"customname", u"姓名"},     {u"position", u"职务"},     {u"companyname", u"单位名称"},
        {u"mobileno", u"手机号码"},   {u"nomaltel", u"常用电话"}, {u"state", u"省份"},
        {u"city", u"城市"},           {u"street", u"地址"},       {u"worktel", u"公司电话"},
        {u"hometel", u"家庭电话"},    {u"customfax", u"常用传真"}, {u"notes", u"特别关注与登记日期"},
        {u"nickname", u"昵称"},       {u"birthday", u"生日"},     {u"email", u"电子邮件"},
        {u"web", u"网址"}};
    QList<qv::grid::LineColumn> out;
    for (const auto& [field, caption] : cols) {
        qv::grid::LineColumn c;
        c.field = QString::fromUtf16(field);
        c.caption = QString::fromUtf16(caption);
        // The first match wins, so "customname" gets 120 and "notes" 200. "nomaltel", "worktel"
        // and "hometel" share 105 through their "tel" ending, while "city" falls through to 90.
        c.width = c.field == u"customname"_s ? 120
                  : c.field == u"notes"_s    ? 200
                  : c.field.endsWith(u"tel"_s) || c.field == u"mobileno"_s || c.field == u"customfax"_s ? 105
                                                                                                       : 90;
        out << c;
    }
    return out;
}

} // namespace

// Defined here so that the header needs none of the widget types. The pointers don't own the
// widgets, which are created with the dialog as their parent.
struct TFuploadNokiaPB::Controls {
    qv::grid::LineGrid* DBG_list = nullptr;
    QLabel* L_count = nullptr;
    QLabel* L_lastUp = nullptr;
    QLabel* L_hint = nullptr;
    QPushButton* BB_upload = nullptr;
    QPushButton* BB_close = nullptr;
};

TFuploadNokiaPB::TFuploadNokiaPB(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FuploadNokiaPB"_s);
    setWindowTitle(u"将客户资料上传到手机"_s);
    // Closing the window, or rejecting it through BB_close, deletes the dialog, so it has to be
    // created with new and not touched by its caller afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 560);

    d->DBG_list = new qv::grid::LineGrid(this, "DBG_list");
    d->DBG_list->model()->setColumns(uploadColumns());
    d->DBG_list->applyColumns();
    d->L_count = make<QLabel>(this, "L_count", u"记录数：0"_s);
    d->L_lastUp = make<QLabel>(this, "L_lastUp", QString());
    d->L_hint = make<QLabel>(this, "L_hint",
                             u"小提示：1、手机号码重复的记录不上传；2、姓名和电话号码相同的记录不上传；"
                             u"3、“特别关注”将导入到手机的“备注”项。"_s);
    d->L_hint->setWordWrap(true);
    d->BB_upload = make<QPushButton>(this, "BB_upload", u"开始上传到手机"_s);
    d->BB_upload->setMinimumWidth(130);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);

    auto* counts = new QHBoxLayout;
    counts->addWidget(d->L_count);
    counts->addSpacing(30);
    counts->addWidget(d->L_lastUp);
    counts->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(d->L_hint, 1);
    bottom->addWidget(d->BB_upload);
    bottom->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->DBG_list, 1);
    v->addLayout(counts);
    v->addLayout(bottom);
    connect(d->BB_upload, &QPushButton::clicked, this, &TFuploadNokiaPB::BB_uploadClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);

    // This comes last because loadPacket ends in setRows, which needs the grid's columns and
    // L_count to exist.
    loadPacket(qv::programFolder() + QString::fromUtf16(qv::tel::kUploadPacketFile));
    showLastUpload();
}

void TFuploadNokiaPB::loadPacket(const QString& path)
{
    // A file that can't be opened counts as an empty list and raises no message. A file that opens
    // but can't be parsed is reported instead, and the rows already shown stay.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setRows({});
        return;
    }
    QString error;
    if (const std::optional<qv::PhoneContacts> rows = qv::tel::readContactPacket(f.readAll(), &error))
        setRows(*rows);
    else
        qv::reportError(lcTelephony, this, u"无法读取要上传的客户资料。"_s, error);
}

// Defaulted here and not in the header because unique_ptr can delete Controls only where that type
// is complete.
TFuploadNokiaPB::~TFuploadNokiaPB() = default;

// Kinds other than 3 are just stored; BB_uploadClick compares the stored value later and returns
// at once for them.
void TFuploadNokiaPB::SetWinPB(int mobileType)
{
    m_kind = mobileType;
    if (mobileType != 3)
        return;
    qv::grid::LineModel* m = d->DBG_list->model();
    // The columns are changed in a copy, so they take effect only once setColumns hands them back
    // and applyColumns runs, the same pair the constructor uses. rows() reads by field name and
    // doesn't look at visibility, so hiding a column doesn't leave its field out of the upload.
    QList<qv::grid::LineColumn> cols = m->columns();
    for (qv::grid::LineColumn& c : cols) {
        if (c.field == u"nomaltel"_s || c.field == u"birthday"_s)
            c.visible = false;
        if (c.field == u"customfax"_s)
            c.caption = u"工作传真"_s;
    }
    m->setColumns(cols);
    d->DBG_list->applyColumns();
}

// Replaces the whole list, both for a loaded packet and for what checkPhone leaves after the
// duplicate check. The count label is written here alone, so it shows the size of the list last
// put in, not lines the user has added since.
void TFuploadNokiaPB::setRows(const qv::PhoneContacts& rows)
{
    qv::grid::LineModel* m = d->DBG_list->model();
    m->clearLines();
    const QStringList& names = qv::PhoneContact::fieldNames();
    for (const qv::PhoneContact& c : rows) {
        const int row = m->appendLine();
        // values and fieldNames() run in parallel: index i must mean the same field in both, here
        // and in rows(). Empty values are skipped, so their cells stay unset.
        for (int i = 0; i < qv::PhoneContact::FieldCount; ++i)
            if (!c.values[static_cast<std::size_t>(i)].isEmpty())
                m->setValue(row, names[i], c.values[static_cast<std::size_t>(i)]);
    }
    d->L_count->setText(u"记录数："_s + QString::number(rows.size()));
}

qv::PhoneContacts TFuploadNokiaPB::rows() const
{
    // Must come before the cells are read, so that text still in an open cell editor is part of
    // the result.
    d->DBG_list->commitEdit();
    const qv::grid::LineModel* m = d->DBG_list->model();
    const QStringList& names = qv::PhoneContact::fieldNames();
    qv::PhoneContacts out;
    out.reserve(m->lineCount());
    // The result can be shorter than the grid: with 10 lines of which 2 are blank, 8 contacts come
    // back.
    for (int r = 0; r < m->lineCount(); ++r) {
        if (m->isBlank(r))
            continue; // a line the user added and left empty
        qv::PhoneContact c;
        for (int i = 0; i < qv::PhoneContact::FieldCount; ++i)
            c.values[static_cast<std::size_t>(i)] = m->value(r, names[i]).toString();
        out << c;
    }
    return out;
}

void TFuploadNokiaPB::showLastUpload()
{
    const std::optional<QString> day = qv::tel::lastUploadDay(qv::programFolder());
    d->L_lastUp->setText(day ? u"上次上传时间："_s + *day : QString());
}

// An empty result means stop without asking. Text means the upload may go on, even when the
// duplicate check itself could not be done; the question then says so. host and port are set only
// once the phone has answered the request.
std::optional<QString> TFuploadNokiaPB::checkPhone(QString& host, quint16& port)
{
    // 1/2. the hello and the request
    {
        std::unique_ptr<TfrmShowProgress> box(new TfrmShowProgress(this));
        box->setWindowTitle(windowTitle());
        box->setTitle(u"正在与手机握手，请稍候......"_s);
        // With no known amount of work the range is 0 to 0, which a QProgressBar shows as a busy
        // indicator.
        box->setProgressRange(0, 0);
        box->setCancelEnabled(true);
        box->show();
        const qv::tel::RequestOutcome o = qv::tel::requestFromPhone(
            box.get(), {qv::tel::PhoneRequest::PhoneBook, 0, 50, u"查找到手机，正在请求下载联系人，请稍候......"_s});
        // The progress box has to go before a warning is shown, so that the two don't stand on top
        // of each other.
        box.reset();
        if (o == qv::tel::RequestOutcome::Cancelled)
            return std::nullopt;
        if (o != qv::tel::RequestOutcome::Ready) {
            qv::hintWarning(qv::tel::requestFailureText(qv::tel::PhoneRequest::PhoneBook, o), this);
            return std::nullopt;
        }
    }
    // the phone's contacts (a cancel keeps those received so far)
    qv::devicelink::DialServices& dev = qv::devicelink::current();
    host = dev.GetLastIp();
    port = dev.phoneTcpPort();
    const QString file = qv::programFolder() + QString::fromUtf16(qv::tel::kPhoneBookFile);
    qv::tel::RecordResult got;
    qv::tel::WorkerState state;
    // The job fills got by reference and got is read right after, so this code relies on the call
    // returning only when the job has ended. The one cancel flag in s goes to both the connection
    // and the record loop.
    qv::tel::runBehindProgress(this, qv::tel::uploadCheckTitle(), state, [&](qv::tel::WorkerState& s) {
        qv::phonelink::PhoneTcpExchange x(qv::phonelink::kJobReadTimeout);
        x.setCancelFlag(&s.cancel);
        qv::tel::RecordHooks hooks;
        hooks.progress = [&s](int done, int count) { s.progress(done, count); };
        hooks.cancel = &s.cancel;
        got = qv::tel::DownMobileRecords(
            x, {qv::tel::RecordKind::PhoneBook, file, qv::phonelink::jobLine(qv::phonelink::TSCMD_GETPB), host, port},
            hooks);
    });
    if (!got.ok) {
        qv::hintWarning(got.failureText(), this);
        return std::nullopt;
    }
    // the rows the phone has come out of the list
    QFile f(file);
    const qv::tel::PhoneBookFile book =
        qv::tel::readPhoneBookFile(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    // Both early returns below share this question: the list is left as it is and the user decides
    // whether to upload it unchecked.
    const QString failed = u"检查手机中的重复记录出错。\r\n\r\n\r\n\r\n确定要将这"_s +
                           QString::number(d->DBG_list->model()->lineCount()) + u"条客户记录上传到手机通讯薄里吗？"_s;
    // Tested ahead of the general check, since this status is also not Ok and would otherwise be
    // announced as a format error.
    if (book.status == qv::tel::PhoneBookFile::NoRecords) {
        qv::showMessage(u"手机通讯录没有数据，无法检查重复记录！"_s, this);
        return failed;
    }
    if (book.status != qv::tel::PhoneBookFile::Ok) {
        qv::showMessage(u"手机通讯录数据格式有误，无法检查重复记录！"_s, this);
        return failed;
    }
    qv::PhoneContacts list = rows();
    int duplicates = 0;
    {
        // the bar goes over the phone's contacts
        std::unique_ptr<TfrmShowProgress> box(new TfrmShowProgress(this));
        box->setWindowTitle(windowTitle());
        box->setTitle(qv::tel::duplicateCheckTitle());
        box->setProgressRange(0, int(book.contacts.size()));
        box->setCancelEnabled(false);
        box->show();
        duplicates = qv::tel::removeContactsOnPhone(list, book.contacts, [&box](int done) { box->stepTo(done); });
    }
    // Putting the reduced list back is what makes the later upload skip the duplicates, as
    // BB_uploadClick reads the grid again. With 12 contacts of which 4 are on the phone, the text
    // says 4 and 8. Answering no doesn't bring the removed rows back.
    setRows(list);
    return u"列表中的客户在手机中已存在"_s + QString::number(duplicates) + u"条。\r\n\r\n不重复的条数："_s +
           QString::number(list.size()) + u"\r\n\r\n确定要将这些不重复的客户资料上传到手机通讯薄里吗？"_s;
}

void TFuploadNokiaPB::BB_uploadClick()
{
    if (m_kind != 3)
        return;
    d->BB_upload->setEnabled(false); // one upload at a time
    // Enables the button again on every way out below, including the early returns.
    const auto enableAgain = qScopeGuard([this] { d->BB_upload->setEnabled(true); });
    QString host;
    quint16 port = 0;
    const std::optional<QString> question = checkPhone(host, port);
    // The order matters: an empty result must be caught before it is dereferenced for the
    // question.
    if (!question || !qv::askYesNo(*question, this))
        return;
    const qv::PhoneContacts list = rows();
    if (list.isEmpty()) {
        qv::showMessage(u"有效记录数为0，请核对！"_s, this);
        return;
    }
    qv::tel::UploadResult r;
    qv::tel::WorkerState state;
    qv::tel::runBehindProgress(this, u"正在上传客户资料到手机联系人，请稍候......"_s, state,
                               [&](qv::tel::WorkerState& s) {
                                   qv::phonelink::PhoneTcpExchange x(qv::phonelink::kJobReadTimeout);
                                   x.setCancelFlag(&s.cancel);
                                   qv::tel::UploadHooks hooks;
                                   hooks.progress = [&s](int done, int total) { s.progress(done, total); };
                                   hooks.cancel = &s.cancel;
                                   r = qv::tel::uploadContacts(x, host, port, list, hooks);
                               });
    if (!r.ok) {
        qv::showMessage(r.failureText(), this);
        qv::hintWarning(r.failureText(), this);
        return;
    }
    // Reached only with ok set, so a cancelled upload counts as successful but partial, such as
    // 3/10.
    if (r.cancelled) {
        // not every row reached the phone: no upload day is recorded
        qv::hintInfo(u"上传已取消：已上传"_s + QString::number(r.sent) + u"/"_s + QString::number(list.size()) +
                         u"条。"_s,
                     this);
        return;
    }
    qv::hintInfo(u"上传完成。"_s, this);
    // The contacts are already on the phone here, so a failed save is reported without undoing
    // anything. The label is then read back from storage, not set from today's date.
    if (!qv::tel::setLastUploadDay(qv::programFolder(), qv::Clock::today()))
        qv::reportError(lcTelephony, this, u"无法保存上传时间。"_s, u"lastup.ini"_s);
    showLastUpload();
}
