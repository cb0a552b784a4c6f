/*
 * Creates the application object before runRenovo(), whose result is the exit code.
 */
#include "Application.h"
#include "RenovoMain.h"

int main(int argc, char** argv)
{
    qv::Application app(argc, argv);
    return runRenovo(app);
}
