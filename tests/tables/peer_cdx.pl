# Lists one tag of a CDX index with Perl's XBase::Index (Debian package
# libdbd-xbase-perl), an independent reader, in its stored order: one line
# per key, "RECNO<TAB>KEY" (trailing blanks removed).
# Usage: perl peer_cdx.pl FILE.CDX TAG [C|N|D]
use strict;
use warnings;
use XBase::Index;

my ($file, $tag, $type) = @ARGV;
my $index = XBase::Index->new($file, 'tag' => $tag, 'type' => ($type // 'C'))
    or die XBase::Index->errstr;
$index->prepare_select;
while (my ($key, $rec) = $index->fetch) {
  $key =~ s/\s+$//;
  print "$rec\t$key\n";
}
