// Registration of the value classes with the interpreter. Set-up stage 1
// calls them in this order, after load_data, save_data and Audio:
// RegisterTable, RegisterColor, RegisterTone, RegisterRect.
#pragma once

namespace marl::types {

void RegisterTable();
void RegisterColor();
void RegisterTone();
void RegisterRect();

}  // namespace marl::types
