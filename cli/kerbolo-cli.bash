# Bash completion for kerbolo-cli: the command word and its texts, options anywhere before `--`.
# Loaded by bash-completion, whose helpers (_init_completion, _filedir) it uses.

_kerbolo_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # The words before the cursor: options (and the values of --lang, --recovery, --bytes, --pieces,
    # --into) until `--`, then texts; the first text is the command word.
    local i command= texts=0 ended=
    for ((i = 1; i < cword; i++)); do
        if [[ -z $ended ]]; then
            case ${words[i]} in
                --lang | --recovery | -b | --bytes | -n | --pieces | --into)
                    ((i++))
                    continue
                    ;;
                --)
                    ended=1
                    continue
                    ;;
                -?*) continue ;;
            esac
        fi
        if [[ -z $command ]]; then
            command=${words[i]}
        else
            ((texts++))
        fi
    done

    if [[ -z $ended ]]; then
        case $prev in
            --lang)
                COMPREPLY=($(compgen -W 'en cn' -- "$cur"))
                return
                ;;
            -b | --bytes)
                # A number typed: its units as GNU split reads them.
                if [[ $cur =~ ^[0-9]+ ]]; then
                    local number=${BASH_REMATCH[0]} unit units=
                    for unit in K M G KB MB GB KiB MiB GiB; do
                        units+=" $number$unit"
                    done
                    COMPREPLY=($(compgen -W "$units" -- "$cur"))
                fi
                return
                ;;
            -n | --pieces | --recovery)
                return # a count (or a percentage)
                ;;
            --into)
                _filedir -d
                return
                ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--lang --quiet -q --force --no-record --recovery --bytes -b --pieces -n --into --help --version -h -V --' -- "$cur"))
            return
        fi
    fi
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'split join verify repair' -- "$cur"))
        return
    fi

    # Which of the command's texts is being typed.
    local n=$((texts + 1))
    case $command in
        split)
            # SOURCE is any file; SIZE_KB is a number, nothing to offer (nor after SOURCE with
            # --bytes or --pieces).
            ((n == 1)) && _filedir
            ;;
        join | verify | repair)
            if ((n == 1)); then
                # First pieces and first numbered volumes first; where there is none, any file
                # (any piece of a set leads to its first).
                _filedir '@(3h0|001)'
                ((${#COMPREPLY[@]})) || _filedir
            elif ((n == 2)) && [[ $command == join ]]; then
                _filedir
            fi
            ;;
    esac
} &&
    complete -F _kerbolo_cli kerbolo-cli
