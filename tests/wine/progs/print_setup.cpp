// Makes a default printer that prints into a file: Wine's PostScript driver with the printer
// description file that the caller has put into the driver folder as generic.ppd.
//   print_setup NAME FILE     FILE: where the PostScript lands, as a Unix path
// Exit code 0: done; 1 the driver, 2 the printer, 3 the default was refused; 4 usage.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 4;
  char driverName[] = "Wine PostScript Driver", driverFile[] = "wineps.drv",
       dataFile[] = "generic.ppd";
  DRIVER_INFO_3A driver = {};
  driver.cVersion = 3;
  driver.pName = driverName;
  driver.pDriverPath = driverFile;
  driver.pConfigFile = driverFile;
  driver.pDataFile = dataFile;
  if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&driver)) &&
      GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) {
    std::fprintf(stderr, "AddPrinterDriverA: %lu\n", GetLastError());
    return 1;
  }
  char processor[] = "WinPrint", datatype[] = "RAW";
  PRINTER_INFO_2A printer = {};
  printer.pPrinterName = argv[1];
  printer.pPortName = argv[2];
  printer.pDriverName = driverName;
  printer.pPrintProcessor = processor;
  printer.pDatatype = datatype;
  HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
  if (!added) {
    std::fprintf(stderr, "AddPrinterA: %lu\n", GetLastError());
    return 2;
  }
  ClosePrinter(added);
  return SetDefaultPrinterA(argv[1]) ? 0 : 3;
}
