# comment
xtop-model 1

type ASM
view 1 0 0 0 0 0.5 0 0 0 0 1 0 0 0 0 1
param DESCRIPTION text designated = Mounting plate
param NOTE text = a = b  
param EMPTY text =
param MASS real = 1.25
param QTY integer = -3
param OK yesno = no
component bolt.prt
component NUT.PRT suppressed unplaced
component spring.prt failed
extref skeleton.prt failed
feature 917 suppressed
instance FRAME_X verified fails_verification
instance frame_y
fault ProMdlSave refuse
end
