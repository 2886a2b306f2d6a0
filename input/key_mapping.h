// Named calculator inputs, the three button-mapping layers and .kbd files.
#pragma once

void reset_mapping_to_defaults();
int load_default_mapping();
