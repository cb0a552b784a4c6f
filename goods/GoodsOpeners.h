#pragma once
// The goods windows that other subsystems open (shell/Openings.h).
namespace qv::goods {
void registerGoodsOpeners();
} // namespace qv::goods
