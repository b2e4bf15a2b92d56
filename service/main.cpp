// Entry point: the service object runs whatever the command line asks
// (background start, foreground run, control requests, installation).
#include "kivoreadercloud.h"

int main(int argc, char **argv)
{
    kivoreadercloud service(argc, argv);
    return service.exec();
}
