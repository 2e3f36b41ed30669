# Bash completion for kerbolo-cli: options, then the command word, then its two texts.
# Loaded by bash-completion, whose helpers (_init_completion, _filedir) it uses.

_kerbolo_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # The command word is the first word after the options; the value of --lang is none.
    local i command= at=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --lang) ((i++)) ;;
            --)
                if ((i + 1 < cword)); then
                    command=${words[i + 1]}
                    at=$((i + 1))
                fi
                break
                ;;
            -*) ;;
            *)
                command=${words[i]}
                at=$i
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $prev == --lang ]]; then
            COMPREPLY=($(compgen -W 'en cn' -- "$cur"))
        elif [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--lang --quiet --force --no-record --help --version -h -V --' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'split join verify' -- "$cur"))
        fi
        return
    fi

    # Which of the command's two texts is being typed; a `--` right after the command word
    # does not count.
    local n=$((cword - at))
    if [[ ${words[at + 1]-} == -- ]] && ((cword > at + 1)); then
        ((n--))
    fi
    case $command in
        split)
            # SOURCE is any file; SIZE_KB is a number, nothing to offer.
            ((n == 1)) && _filedir
            ;;
        verify)
            if ((n == 1)); then
                _filedir 3h0
                ((${#COMPREPLY[@]})) || _filedir
            fi
            ;;
        join)
            if ((n == 1)); then
                # First pieces first; where there is none, any file.
                _filedir 3h0
                ((${#COMPREPLY[@]})) || _filedir
            elif ((n == 2)); then
                _filedir
            fi
            ;;
    esac
} &&
    complete -F _kerbolo_cli kerbolo-cli
