#pragma once
// Registers how the customer windows that other subsystems open are opened
// (shell/Openings.h): the editor, the list, the directory window and the move dialog.
namespace qv::customers {
void registerCustomerOpeners();
// The settings windows of the editor (types, user fields, default area), by class name.
void registerCustomerSettingsOpeners();
// The windows of customers by company: the company window, the company picker of
// the editor (by class name) and the customer statistics.
void registerCompanyOpeners();
// The web-shop buyer import "TFImportBuyer" and the order-page capture "GrabBuyerData".
void registerTaobaoOpeners();
// The import of the phone's contacts (customers/ImportNokiaPB).
void registerPhoneBookOpeners();
}
