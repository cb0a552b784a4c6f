#pragma once
// Registers how the goods windows that other subsystems open are opened
// (shell/Openings.h): the provider list and the quick provider picker.
namespace qv::goods {
void registerGoodsOpeners();
}
