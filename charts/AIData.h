// The indicator sample of the simulated trader: what the layers' 'AIDt'
// notifications carry, gathered for one tick. Its fields come with the
// trader; building and ending one does nothing yet.
#pragma once

struct AIData {
    AIData();
    ~AIData();
};
