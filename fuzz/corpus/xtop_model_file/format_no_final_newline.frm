xtop-model 1
	type FRM
  # indented comment
	param SIZE text = A4
end