#include "UpdateForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TUpdateForm w;
    w.show();
    return app.exec();
}
