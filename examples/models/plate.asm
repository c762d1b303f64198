# An assembly: the bolt used twice, a suppressed nut, a bracket that is not
# placed, and a washer whose file is missing.
xtop-model 1
type ASM
view 0.7071067811865476 0 -0.7071067811865476 0 0 1 0 0 0.7071067811865476 0 0.7071067811865476 0 0 0 0 1
param DESCRIPTION text = Mounting plate
component bolt.prt
component bolt.prt
component nut.prt suppressed
component bracket.prt unplaced
component washer.prt
end
