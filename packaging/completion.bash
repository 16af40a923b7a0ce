# SPDX-License-Identifier: MIT
# bash completion for ORBFINE and ORBWIDE: their options and the values
# of --display, --scale and --graphics. Installed as share/bash-completion/completions/
# ORBFINE (and ORBWIDE, a link to it), where bash-completion finds it when
# either command is first completed; `source` it to try it by hand.

_orbit_simulator() {
  # The word as typed up to the cursor, '=' and all: bash may have split
  # "--display=t" at the '=' (COMP_WORDBREAKS), and then replaces only
  # what follows it.
  local line=${COMP_LINE:0:COMP_POINT}
  local word=${line##*[[:space:]]}
  local prefix='' values=''
  COMPREPLY=()
  case $word in
    --display=*)
      prefix=--display=
      values='auto window terminal transcript'
      ;;
    --scale=*)
      prefix=--scale=
      values='1 2 3 4 5 6 7 8 9 10'
      ;;
    --graphics=*)
      prefix=--graphics=
      values='auto kitty sixel braille'
      ;;
    --pace=*)
      return 0  # a number of passes a second, 1 to 10000000
      ;;
    -*)
      values='--display= --scale= --fullscreen --pace= --graphics= --help --version -h -V'
      ;;
    *)
      return 0  # the programs take no arguments
      ;;
  esac
  COMPREPLY=($(compgen -W "$values" -- "${word#"$prefix"}"))
  if [[ -n $prefix && $COMP_WORDBREAKS != *=* ]]; then
    COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
  fi
  # An option that takes a value goes on right after its '='.
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
    compopt -o nospace
  fi
  return 0
}
complete -F _orbit_simulator ORBFINE ORBWIDE
