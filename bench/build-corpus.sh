#!/usr/bin/env bash
# Builds the benchmark corpus: the GNU Makefiles shipped in pinned Debian 12 (bookworm) packages.
# Each package is fetched at its pinned version with `apt-get download` (apt checks the archive's
# signatures and hashes) and unpacked with `dpkg-deb -x`; nothing is installed. The make files are
# copied to DEST/<source>/... under their relative paths, so that includes still resolve: a file of
# a package keeps its installed path (DEST/dpkg/usr/share/dpkg/default.mk), a member of a source
# tarball inside a package loses only the tarball's top directory (DEST/glibc/Makerules).
# DEST/SOURCES.tsv names the package and version behind each source, DEST/SHA256SUMS lists every
# file, and the digest of SHA256SUMS is checked against the reference corpus at the end.
#
# Usage: bench/build-corpus.sh [DEST]   (default $OXLE_CORPUS, else build/corpus in the repository)
# Environment: OXLE_CORPUS_DEBS=DIR keeps the downloaded packages (default build/corpus-debs);
#              OXLE_CORPUS_ANY_VERSION=1 takes the archive's current version of a package whose
#              pinned version is gone (the corpus then differs from the reference, and says so).
# The corpus is built beside DEST and swapped in when complete; an existing DEST is replaced only
# when it is empty or was built by this script. Exits 3 when the result differs from the reference.
set -euo pipefail
export LC_ALL=C
umask 022

repo=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-${OXLE_CORPUS:-$repo/build/corpus}}
dest=${dest%/}
debs=${OXLE_CORPUS_DEBS:-$repo/build/corpus-debs}

# sha256 of SHA256SUMS of the corpus built from the pinned versions below.
reference_digest=bb72e04c345e4f463fe8eb576c4cd568842aed44f1986821b6722669b74674df

pins=(
    apache2-dev=2.4.72-1~deb12u1
    arduino-mk=1.5.2-2.1
    binutils-source=2.40-2
    cdbs=0.4.166
    dahdi-dkms=1:2.11.1.0.20170917~dfsg-8.4
    daps=3.3.2+cleaned1-4
    debhelper=13.11.4
    dh-ocaml=1.1.3
    dpdk-doc=22.11.11-0+deb12u1
    dpkg-dev=1.21.23
    gcc-12-source=12.2.0-14+deb12u1
    glibc-source=2.36-9+deb12u15
    gnome-pkg-tools=0.22.7
    gnulib=20230209+stable-1
    gnustep-make=2.9.1-2
    grass-dev=8.2.1-1
    haskell-devscripts-minimal=0.16.29
    lazarus-src-2.2=2.2.6+dfsg2-2
    libpython3.11-dev=3.11.2-6+deb12u9
    linux-source-6.1=6.1.194-1
    ocamlmakefile=6.39.2-1
    openocd=0.12.0-1
    pcp-conf=6.0.3-1.1
    pd-lib-builder=0.6.0-6
    php8.2-dev=8.2.36-1~deb12u1
    pkg-kde-tools=0.15.38
    postgresql-client-15=15.20-0+deb12u1
    postgresql-server-dev-all=248+deb12u2
    r-base-core=4.2.2.20221110-2
    rust-src=1.63.0+dfsg1-2
    swig4.0-examples=4.1.0-0.2
    zmk=0.5.1-2
    zmk-doc=0.5.1-2
)

# What is taken from each package, one step a line: SOURCE PACKAGE STEP ARGUMENTS.
#   tarball PATH [EXTRA_RE]  make files (and names matching EXTRA_RE) of the source tarball at PATH
#   files PREFIX GLOB...     the named files below PREFIX; every glob must match a regular file
#   tree PREFIX DIR...       every make file below PREFIX/DIR, its path taken relative to PREFIX
#                            (a gzip-compressed one is stored uncompressed)
#   drop PATH                a file selected above that is not GNU make after all
selection='
linux          linux-source-6.1           tarball usr/src/linux-source-6.1.tar.xz ^(Build|subarch)\.include$
glibc          glibc-source               tarball usr/src/glibc/glibc-2.36.tar.xz ^(Makeconfig|Makerules|Rules)$
glibc          glibc-source               files usr/src/glibc debian/rules
glibc          glibc-source               tree  usr/src/glibc debian
gcc-12         gcc-12-source              files usr/src/gcc-12 debian/rules debian/rules.* debian/rules2
gcc-12         gcc-12-source              tree  usr/src/gcc-12 debian/rules.d
binutils       binutils-source            files usr/src/binutils debian/rules
postgresql     postgresql-client-15       tree  . usr/lib/postgresql/15/lib/pgxs
postgresql     postgresql-server-dev-all  tree  . usr/share/postgresql-common
dpkg           dpkg-dev                   tree  . usr/share/dpkg
cdbs           cdbs                       tree  . usr/share/cdbs
debhelper      debhelper                  files . usr/share/doc/debhelper/examples/rules.tiny
pkg-kde-tools  pkg-kde-tools              tree  . usr/share/pkg-kde-tools
gnome-pkg-tools gnome-pkg-tools           tree  . usr/share/gnome-pkg-tools
dh-ocaml       dh-ocaml                   tree  . usr/share
haskell-devscripts haskell-devscripts-minimal tree . usr/share
gnulib         gnulib                     tree  . usr/share/gnulib
R              r-base-core                files . etc/R/Makeconf
R              r-base-core                tree  . usr/share/R/share/make
python3.11     libpython3.11-dev          tree  . usr/lib/python3.11
php8.2         php8.2-dev                 tree  . usr/lib/php
apache2        apache2-dev                tree  . usr/share/apache2/build
gnustep-make   gnustep-make               tree  . usr/share
zmk            zmk                        tree  . usr/include
zmk            zmk-doc                    tree  . usr/share/doc/zmk
arduino-mk     arduino-mk                 tree  . usr/share/arduino usr/share/doc/arduino-mk
pd-lib-builder pd-lib-builder             tree  . usr/share
ocamlmakefile  ocamlmakefile              files . usr/share/ocamlmakefile/OCamlMakefile
ocamlmakefile  ocamlmakefile              tree  . usr/share/doc/ocamlmakefile
daps           daps                       tree  . usr/share/daps
grass          grass-dev                  tree  . usr/lib/grass82/include/Make
pcp            pcp-conf                   files . usr/include/pcp/builddefs usr/include/pcp/buildrules
rust           rust-src                   tree  . usr/src/rustc-1.63.0/src/test
swig           swig4.0-examples           tree  . usr/share/doc/swig4.0-examples
dpdk           dpdk-doc                   tree  . usr/share/dpdk/examples
openocd        openocd                    tree  . usr/share/doc/openocd
dahdi          dahdi-dkms                 tree  . usr/src
lazarus        lazarus-src-2.2            tree  . usr/lib/lazarus
lazarus        lazarus-src-2.2            drop  usr/lib/lazarus/2.2.6/tools/install/freebsd_ports/Makefile
'

# A make file by its base name, unless it is an input of another tool, a backup or an archive.
make_name_re='^(GNUmakefile|Makefile|makefile|Kbuild)$|\.(mk|make|mak)$|^(Makefile|Kbuild)\.[^/]+$'
not_make_re='\.(am|in|PL|toml|fpc|compiled|orig|rej|bak|gz|xz|bz2|zst)$'

die() { printf 'build-corpus: %s\n' "$*" >&2; exit 1; }
note() { printf 'build-corpus: %s\n' "$*" >&2; }

for tool in apt-get apt-cache dpkg-deb tar xz gzip sha256sum find sort awk; do
    command -v "$tool" >/dev/null || die "missing tool: $tool"
done
case $dest in '' | . | ..) die "refusing destination '$dest'" ;; esac
if [[ -e $dest ]]; then
    [[ -d $dest ]] || die "$dest exists and is not a directory"
    [[ -z $(ls -A "$dest") || -f $dest/SOURCES.tsv ]] || die "$dest is not empty and was not built by this script"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/build-corpus.XXXXXX")
mkdir -p "$(dirname "$dest")" "$debs"
staging=$dest.new.$$
trap 'rm -rf "$work" "$staging" "$dest.old.$$"' EXIT
mkdir -p "$staging"

declare -A version
for pin in "${pins[@]}"; do version[${pin%%=*}]=${pin#*=}; done
differs_from_pins=0

# The pinned packages the package lists do not have.
missing_pins() {
    local pkg listed
    listed=$(for pkg in "${!version[@]}"; do echo "$pkg=${version[$pkg]}"; done |
        xargs apt-cache show 2>/dev/null | awk '/^Package:/ {p = $2} /^Version:/ {print p "=" $2}')
    for pkg in "${!version[@]}"; do
        grep -qxF "$pkg=${version[$pkg]}" <<<"$listed" || echo "$pkg"
    done
}

missing=$(missing_pins)
if [[ -n $missing && $(id -u) == 0 ]]; then
    note "the package lists lack pinned versions; running apt-get update"
    apt-get update -qq >&2 || true
    missing=$(missing_pins)
fi
for pkg in $missing; do
    [[ ${OXLE_CORPUS_ANY_VERSION:-0} == 1 ]] ||
        die "$pkg=${version[$pkg]} is not in the package lists (run apt-get update, or set OXLE_CORPUS_ANY_VERSION=1)"
    candidate=$(apt-cache policy "$pkg" | awk '/Candidate:/ {print $2}')
    [[ -n $candidate && $candidate != '(none)' ]] || die "no version of $pkg in the archive"
    note "warning: $pkg=${version[$pkg]} is gone; taking $candidate"
    version[$pkg]=$candidate
    differs_from_pins=1
done

# The downloaded .deb of PKG at its version, if there is one.
downloaded_deb() {
    local deb
    for deb in "$debs/${1}_"*.deb; do
        [[ -f $deb ]] || continue
        if [[ $(dpkg-deb -f "$deb" Package Version | tr '\n' ' ') == "Package: $1 Version: ${version[$1]} " ]]; then
            echo "$deb"
            return
        fi
    done
}

wanted=()
for pkg in "${!version[@]}"; do [[ -n $(downloaded_deb "$pkg") ]] || wanted+=("$pkg=${version[$pkg]}"); done
if ((${#wanted[@]})); then
    note "downloading ${#wanted[@]} packages into $debs"
    (cd "$debs" && apt-get download -q "${wanted[@]}" 2>&1 | grep -v -e '^W: Download is performed unsandboxed' -e '^Get:' >&2) || true
fi
declare -A root
for pkg in "${!version[@]}"; do
    deb=$(downloaded_deb "$pkg")
    [[ -n $deb ]] || die "could not download $pkg=${version[$pkg]}"
    root[$pkg]=$work/root/$pkg
    mkdir -p "${root[$pkg]}"
    dpkg-deb -x "$deb" "${root[$pkg]}"
done

is_make_name() { [[ $1 =~ $make_name_re && ! $1 =~ $not_make_re ]]; }

# Copies FILE to $staging/TARGET with its modification time, uncompressing a *.gz.
put() {
    local from=$1 to=$staging/$2
    [[ ! -e $to ]] || die "two files map to $2"
    mkdir -p "$(dirname "$to")"
    if [[ $from == *.gz ]]; then
        gzip -dc "$from" >"$to"
        touch -r "$from" "$to"
    else
        cp --preserve=timestamps "$from" "$to"
    fi
    chmod 0644 "$to"
}

take_tarball() {  # SOURCE PACKAGE PATH [EXTRA_RE]
    local list=$work/members
    # Through the environment, since awk -v would read the backslashes of the patterns as escapes.
    tar -tf "${root[$2]}/$3" | MAKE_RE=$make_name_re NOT_MAKE_RE=$not_make_re EXTRA_RE=${4:-'^$'} awk -F/ '
        $NF != "" && (($NF ~ ENVIRON["MAKE_RE"] && $NF !~ ENVIRON["NOT_MAKE_RE"]) || $NF ~ ENVIRON["EXTRA_RE"])' |
        sort >"$list"
    [[ -s $list ]] || die "$2: no make files in $3"
    mkdir -p "$staging/$1"
    tar -xf "${root[$2]}/$3" -C "$staging/$1" --strip-components=1 --no-same-owner --no-recursion \
        --verbatim-files-from -T "$list"
    find "$staging/$1" -type l -delete
    find "$staging/$1" -type f -exec chmod 0644 {} +
}

take_files() {  # SOURCE PACKAGE PREFIX GLOB...
    local source=$1 base=${root[$2]}/$3 glob relative matched
    shift 3
    for glob in "$@"; do
        matched=0
        while IFS= read -r relative; do
            [[ -f $base/$relative && ! -L $base/$relative ]] || continue
            [[ -e $staging/$source/$relative ]] || put "$base/$relative" "$source/$relative"
            matched=1
        done < <(cd "$base" && compgen -G "$glob" | sort)
        ((matched)) || die "nothing matches $base/$glob"
    done
}

take_tree() {  # SOURCE PACKAGE PREFIX DIR...
    local source=$1 base=${root[$2]}/$3 relative name taken=0
    shift 3
    for relative in "$@"; do [[ -d $base/$relative ]] || die "$2: no directory $relative"; done
    while IFS= read -r -d '' relative; do
        name=${relative##*/}
        is_make_name "${name%.gz}" || continue
        if [[ $name == *.gz ]]; then put "$base/$relative" "$source/${relative%.gz}"; else put "$base/$relative" "$source/$relative"; fi
        taken=$((taken + 1))
    done < <(cd "$base" && find "$@" -type f -print0 | sort -z)
    ((taken)) || die "$2: no make files under $*"
}

take_drop() {  # SOURCE PACKAGE PATH
    [[ -f $staging/$1/$3 ]] || die "nothing to drop at $1/$3"
    rm -f "$staging/$1/$3"
}

declare -A packages_of
while read -r source package step arguments; do
    [[ -n $source ]] || continue
    read -r -a words <<<"$arguments"
    "take_$step" "$source" "$package" "${words[@]}"
    [[ " ${packages_of[$source]:-} " == *" $package "* ]] || packages_of[$source]+=" $package"
done <<<"$selection"
find "$staging" -mindepth 1 -type d -empty -delete
find "$staging" -type d -exec chmod 0755 {} +

{
    printf 'source\tpackage\tversion\n'
    for source in $(printf '%s\n' "${!packages_of[@]}" | sort); do
        for package in ${packages_of[$source]}; do printf '%s\t%s\t%s\n' "$source" "$package" "${version[$package]}"; done
    done
} >"$staging/SOURCES.tsv"
(cd "$staging" && find . -mindepth 2 -type f -print0 | sort -z | xargs -0 sha256sum | sed 's| \./| |') >"$staging/SHA256SUMS"
digest=$(sha256sum "$staging/SHA256SUMS" | cut -d' ' -f1)
files=$(wc -l <"$staging/SHA256SUMS")

if [[ -e $dest ]]; then mv "$dest" "$dest.old.$$"; fi
mv "$staging" "$dest"
note "$files files in $dest"
if [[ $digest == "$reference_digest" ]]; then
    note "identical to the reference corpus"
else
    note "warning: differs from the reference corpus (SHA256SUMS digest $digest, expected $reference_digest)"
    ((differs_from_pins)) || exit 3
fi
