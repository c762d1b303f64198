# An assembly one of whose components failed regeneration: it cannot be regenerated.
xtop-model 1
type ASM
param DESCRIPTION text = Frame
component bolt.prt
component nut.prt failed
end
