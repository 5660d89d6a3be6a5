# F12 runs every script again in the same interpreter. The classes and
# modules the game's scripts defined in the last run are removed first, so
# that they start afresh (no state of the last run left in them) and Ruby
# does not warn about every constant being defined again. Only constants
# whose definition came from a script section are touched; the runtime's own
# classes stay.
Object.constants.each do |name|
  file, = Object.const_source_location(name)
  Object.send(:remove_const, name) if file && file.start_with?('Section')
end
