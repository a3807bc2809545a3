// Installation from the player's CD image and import of the extras
// (box, disc and manual scans). Shared by the runner and the installer.
#pragma once

// Progress callback: a short Italian text naming the step (or null when only the
// fraction moves) and the completion fraction from 0.0 to 1.0.
using install_progress_fn = void (*)(const char* message, double fraction);

// Installs the disc described by the cue sheet into dest (created if missing):
// the data track's ISO 9660 tree, one trackNN.bin per audio track and, last,
// installed.ok. Returns null on success, otherwise an Italian error text (one
// that names a track or a file is kept until the next call and comes already
// through install_translate).
//
// What is copied is checked against what the image says: the data track's
// file or a file of several tracks that stops inside a sector, a data track shorter than its file system, a file of
// the tree past the end of the track, or a track missing from its file make
// the image incomplete. A track's PREGAP is at most kInstallMaxPregapSeconds,
// and the whole installation (image files plus the pregaps' silence) at most
// kInstallMaxBytes. Errors found before anything is written keep an earlier
// installation as it was.
const char* install_from_cue(const char* cue_path, const char* dest, install_progress_fn progress);

inline constexpr int kInstallMaxPregapSeconds = 10;
inline constexpr unsigned long long kInstallMaxBytes = 900ull << 20;

// The programs' translation of the installer's texts (formats included), set
// by the runner and the installer; null leaves the Italian text.
extern const char* (*install_translate)(const char* text);

// Copies src to dst in 1 MiB chunks, reporting from + (to - from) * copied / size
// after each chunk. Returns 1 when the whole file was copied and written, else 0.
int copy_file(const char* src, const char* dst, install_progress_fn progress, double from, double to);

// 1 when name ends in ext (given in lower case), compared without ASCII case.
int is_ext(const char* name, const char* ext);
// 1 when name ends in .png, .jpg or .jpeg in any letter case.
int extra_is_image(const char* name);
// Writes every JPEG image stream of the PDF as "folder/base_pNN.jpg" (NN from 01
// in file order). Returns how many images were found (0 when the PDF is unreadable).
int pdf_extract_jpegs(const char* pdf, const char* folder, const char* base);

// Error texts (Italian, shown to the player as they stand).
inline constexpr const char* kInstallErrCueOpen = "Non riesco ad aprire il file .cue";
inline constexpr const char* kInstallErrNotOurCue = "Il .cue non sembra quello di Kelvaro CD32";
inline constexpr const char* kInstallErrTrack1Missing = "Non trovo il file della traccia 1 accanto al .cue";
inline constexpr const char* kInstallErrNotIso = "La traccia 1 non e' un ISO9660 valido";
inline constexpr const char* kInstallErrNoMainProgram = "Nel CD manca KVCD: non e' Kelvaro CD32?";
inline constexpr const char* kInstallErrAudioCopy = "Non riesco a copiare una traccia audio";
inline constexpr const char* kInstallErrDiskFull = "Disco pieno: installazione non completata";
inline constexpr const char* kInstallErrWrite = "Errore di scrittura nella cartella dati: installazione non completata";
inline constexpr const char* kInstallErrImageRead = "Errore di lettura dell'immagine del CD";
// Formats of the errors that name a track or a file.
inline constexpr const char* kInstallErrCutSector = "Immagine del CD incompleta: %s finisce a meta' di un settore (il file e' tagliato?)";
inline constexpr const char* kInstallErrShortTrack1 = "Immagine del CD incompleta: la traccia 1 ha %llu settori, il suo file system ne dichiara %llu";
inline constexpr const char* kInstallErrPastEnd = "Immagine del CD incompleta: %s va oltre la fine della traccia 1";
inline constexpr const char* kInstallErrTrackMissing = "Immagine del CD incompleta: la traccia %d manca in %s";
inline constexpr const char* kInstallErrPregap = "Il .cue chiede %lld secondi di silenzio prima della traccia %d: al massimo se ne installano %d";
inline constexpr const char* kInstallErrTooBig = "Il .cue chiede un'installazione di %llu MB: al massimo se ne installano %llu";
