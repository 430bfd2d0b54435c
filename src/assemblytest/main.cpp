/* ruvo-assembly-test: one window that walks the tester through the controller's components.
   The application name is the executable's file name, so a copy or link whose name holds
   "KESTRA" runs that build variant. */
#include <QApplication>

#include "mainwindow.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    int result;
    {
        MainWindow window;
        window.show();
        result = application.exec();
    }
    return result;
}
