function f(a, b)
  -- note
  local s = [==[ long ]=] ]==]
  return a .. b ~= 0x1F
end
--[[ open