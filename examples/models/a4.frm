xtop-model 1
type FRM
end
