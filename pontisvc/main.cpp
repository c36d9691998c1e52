#include "pontisvc/service/ServiceProcess.h"

int main(int argc, char** argv) { return Connsvc_Main(argc, argv); }
