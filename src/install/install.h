// Installation from the player's CD image and import of the extras
// (box, disc and manual scans). Shared by the runner and the installer.
#pragma once

// Progress callback: a short Italian text naming the step (or null when only the
// fraction moves) and the completion fraction from 0.0 to 1.0.
using install_progress_fn = void (*)(const char* message, double fraction);

// Installs the disc described by the cue sheet into dest (created if missing):
// the data track's ISO 9660 tree, one trackNN.bin per audio track and, last,
// installed.ok. Returns null on success, otherwise an Italian error text.
const char* install_from_cue(const char* cue_path, const char* dest, install_progress_fn progress);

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
