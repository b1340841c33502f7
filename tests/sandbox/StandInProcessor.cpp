#include "StandInProcessor.h"

#include "company/QBSandboxCompany.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

const QString OpenFileKey = u"HKEY_CURRENT_USER\\Software\\OrvQ Sandbox\\QBXMLRP2"_s;

} // namespace

QString BuiltProgram(const QString& name) {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/../../bin/"_s + name);
}

bool Register(bool on) {
    QStringList args{u"/s"_s, QDir::toNativeSeparators(BuiltProgram(u"orvq-qbxmlrp2.dll"_s))};
    if (!on)
        args.prepend(u"/u"_s);
    return QProcess::execute(u"regsvr32"_s, args) == 0;
}

void SetOpenInQuickBooks(const QString& file) {
    QSettings key(OpenFileKey, QSettings::NativeFormat);
    if (file.isEmpty())
        key.remove(u"CompanyFile"_s);
    else
        key.setValue(u"CompanyFile"_s, file);
    key.sync();
}

QString Dump(const QString& file) {

    TQBSandboxCompany company(file, false);
    const auto name = [&](const QString& id) {
        const auto element = id.isEmpty() ? std::nullopt : company.FindByListID(id);
        return element ? element->FullName : id;
    };
    QString text;
    for (const QString& type : {u"Check"_s, u"Deposit"_s, u"JournalEntry"_s}) {
        TSbTxnFilter all;
        all.Type = type;
        all.IncludeLines = true;
        for (const TSbTxn& t : company.Txns(all)) {
            text += QStringList{t.Type,
                                t.TxnDate.toString(Qt::ISODate),
                                t.RefNumber,
                                t.Memo,
                                name(t.AccountID),
                                name(t.PayeeID),
                                QString::number(t.Cents),
                                t.Cleared}
                        .join(u'|') +
                    u'\n';
            for (const TSbTxnLine& l : t.Lines)
                text += u"  "_s +
                        QStringList{l.Kind,
                                    name(l.AccountID),
                                    name(l.EntityID),
                                    name(l.ClassID),
                                    l.Cents ? QString::number(*l.Cents) : QString(),
                                    l.Memo,
                                    l.CheckNumber,
                                    l.Cleared}
                            .join(u'|') +
                        u'\n';
        }
    }
    return text;
}

} // namespace standin
