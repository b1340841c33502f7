// Which checks reports the checks page fetches directly: all, the employee
// checks or the agency checks (TChecksReportChoice).
#pragma once

#include "settings/QBDecl.h"

#include <QWidget>

class QRadioButton;

class TOrvOptionsFrm : public QWidget {
    Q_OBJECT
public:
    explicit TOrvOptionsFrm(QWidget* parent = nullptr);

    // 0 "All Checks", 1 "Employee Checks", 2 "Agency Checks".
    TChecksReportChoice Kind() const;
    void SetKind(TChecksReportChoice kind);

    QRadioButton* rbAll;
    QRadioButton* rbEmployee;
    QRadioButton* rbAgency;
};
