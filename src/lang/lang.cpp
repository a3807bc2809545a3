/*
 * Turns the interface's Italian texts into English and picks a starting language from the system's
 * settings. The program writes its texts in Italian, and each Italian string doubles as the key of
 * its row in the table; tr scans that table and returns the English half when ui_lang is not 0. A
 * text without a row comes back as it is, so a gap in the table shows as Italian on screen, not as
 * an error. lang_default only reports a choice: it neither reads nor sets ui_lang, so its result
 * takes effect once a caller stores it there.
 */
#include "lang/lang.h"

#include <SDL.h>

#include <cstring>

#include "data/kv_moves.h"

// 0 leaves texts in Italian and any other value selects English, since tr tests only for 0;
// lang_default returns 0 or 1 on the same scale. It starts at 0, so texts asked for before a
// language is chosen come out in Italian. tr reads it afresh at every call: a switch shows in
// texts fetched from then on, while a pointer or a formatted buffer kept from before stays in the
// old language until it is fetched again. It is a plain int without any locking, so it must not be
// changed while another thread may be inside tr.
int ui_lang = 0;

// Italian text (the key) -> English text. Rows with a format keep the same
// placeholders in the same order in both languages.
const std::array<TrRow, T_ROWS> lang::rows{{
    // Menu tab names
    {"COMANDI", "CONTROLS"},
    {"TRUCCHI", "CHEATS"},
    {"SISTEMA", "SYSTEM"},
    // Menu hint lines
    {"Tab / LB RB: scheda      Su/Giu: scegli      Sx/Dx: cambia      Invio / A: conferma      F1 / Esc / B: chiudi",
     "Tab / LB RB: tab      Up/Down: select      Left/Right: change      Enter / A: confirm      F1 / Esc / B: close"},
    {"Tab / LB RB: scheda      Frecce: scegli      Invio / A: guarda      F1 / Esc / B: chiudi",
     "Tab / LB RB: tab      Arrows: select      Enter / A: view      F1 / Esc / B: close"},
    {"Frecce: sposta   Invio / A: riduci   Esc / B: indietro",
     "Arrows: move   Enter / A: zoom out   Esc / B: back"},
    {"Sx/Dx: precedente/successiva   Invio / A: ingrandisci   Esc / B: indietro",
     "Left/Right: previous/next   Enter / A: zoom in   Esc / B: back"},
    // Choice texts
    {"Sì", "Yes"},
    {"Spento", "Off"},
    {"Mossa 1", "Move 1"},
    {"Mossa 2", "Move 2"},
    {"Mossa 3", "Move 3"},
    {"Mossa 4", "Move 4"},
    {"Tasto L / R del CD32", "CD32 L / R button"},
    {"Finestra", "Window"},
    {"Schermo intero", "Fullscreen"},
    {"4:3 multipli interi", "4:3 integer scale"},
    {"Adatta alla finestra", "Fit to window"},
    {"Nitido", "Sharp"},
    {"Morbido", "Smooth"},
    {"Rimasterizzata", "Remastered"},
    {"Classica (1996)", "Classic (1996)"},
    {"Kelvaro (originale)", "Kelvaro (original)"},
    {"Vantrosk (tributo)", "Vantrosk (tribute)"},
    {"Automatico (come il CD32)", "Automatic (as on the CD32)"},
    {"Nessuno", "None"},
    {"Giocatore 1", "Player 1"},
    {"Giocatore 2", "Player 2"},
    // Menu messages
    {"Premi di nuovo Invio per uscire", "Press Enter again to quit"},
    {"Premi di nuovo Invio per riavviare il gioco dal principio",
     "Press Enter again to restart the game from the beginning"},
    {"Impostazioni predefinite ripristinate (trucchi, lingua e schermo restano come sono)",
     "Defaults restored (cheats, languages and screen are kept)"},
    // VIDEO tab
    {"Schermo", "Screen"},
    {"Modalità", "Mode"},
    {"Proporzioni", "Aspect ratio"},
    {"Sincronizzazione verticale", "Vertical sync"},
    {"Filtro ed effetti CRT", "Filter and CRT effects"},
    {"Filtro", "Filter"},
    {"Intensità scanline", "Scanline strength"},
    {"Curvatura (CRT)", "Curvature (CRT)"},
    {"Maschera fosfori (CRT)", "Phosphor mask (CRT)"},
    {"Bagliore (CRT)", "Glow (CRT)"},
    {"Vignettatura (CRT)", "Vignette (CRT)"},
    // REMASTER tab
    {"Immagine", "Picture"},
    {"Immagine (F2)", "Picture (F2)"},
    {"Logo del titolo", "Title logo"},
    {"Incontri", "Fights"},
    {"Pannelli delle mosse ai lati (finestra larga)", "Move panels at the sides (wide window)"},
    {"Widescreen (sperimentale, spegne i pannelli)",
     "Widescreen (experimental, turns the panels off)"},
    {"Ritaglia il bordo nero sopra l'HUD", "Crop the black border above the HUD"},
    {"Tempi", "Timing"},
    {"Salta loghi e introduzione", "Skip logos and intro"},
    {"Un tasto salta le attese sulla musica", "A button skips the waits on the music"},
    {"Caricamenti veloci (schermo blu prima dell'incontro)",
     "Fast loading (blue screen before the fight)"},
    // AUDIO tab
    {"Musica (CD)", "Music (CD)"},
    {"Effetti e voci", "Effects and voices"},
    {"Separazione stereo", "Stereo separation"},
    {"Filtro audio Amiga", "Amiga audio filter"},
    // COMANDI tab
    {"Il primo pad comanda", "The first pad controls"},
    {"Il secondo pad comanda", "The second pad controls"},
    {"Pad CD32 (imposta \"PLY CONTROL\" su CD32 nelle opzioni del gioco)",
     "CD32 pad (set \"PLY CONTROL\" to CD32 in the game options)"},
    {"Rosso / Blu / Giallo / Verde", "Red / Blue / Yellow / Green"},
    {"pad A B X Y   -   tastiera Z X C V   |   1 2 3 4",
     "pad A B X Y   -   keyboard Z X C V   |   1 2 3 4"},
    {"pad LB RB Start   -   tastiera A S Invio   |   5 6 Backspace",
     "pad LB RB Start   -   keyboard A S Enter   |   5 6 Backspace"},
    {"Direzioni", "Directions"},
    {"croce o levetta   -   frecce   |   I J K L", "d-pad or stick   -   arrows   |   I J K L"},
    {"Menu delle impostazioni", "Settings menu"},
    {"F1   -   pad Back + Start o click levetta destra",
     "F1   -   pad Back + Start or right stick click"},
    {"Mosse speciali con un tasto (le 4 del pannello)",
     "One-button special moves (the 4 of the panel)"},
    {"Grilletto sinistro (LT)", "Left trigger (LT)"},
    {"Grilletto destro (RT)", "Right trigger (RT)"},
    {"Dorsale sinistro (LB)", "Left shoulder (LB)"},
    {"Dorsale destro (RB)", "Right shoulder (RB)"},
    {"Tastiera: Q W E R  |  7 8 9 0", "Keyboard: Q W E R  |  7 8 9 0"},
    // TRUCCHI tab
    {"Trucchi del gioco (codici della classifica)", "Game cheats (high score codes)"},
    {"Codice PLANK", "PLANK code"},
    {"Quando si attivano", "When they apply"},
    {"nei menu; per spegnerli serve un riavvio", "in the menus; turning them off needs a restart"},
    // SISTEMA tab
    {"Salvataggi istantanei", "Save states"},
    {"Salva lo stato (F5)", "Save state (F5)"},
    {"Carica lo stato (F9)", "Load state (F9)"},
    {"Lingua", "Language"},
    {"Lingua del gioco (al prossimo avvio)", "Game language (on next start)"},
    {"Lingua dell'interfaccia", "Interface language"},
    {"Generale", "General"},
    {"Ripristina le impostazioni predefinite", "Restore the defaults"},
    {"Riavvia il gioco", "Restart the game"},
    {"Esci dal gioco", "Quit the game"},
    // Save-slot rows
    {"  (sovrascrive)", "  (overwrites)"},
    {"vuoto", "empty"},
    {"salvato il %d/%m alle %H:%M", "saved on %d/%m at %H:%M"},
    // EXTRA tab help
    {"Nessuna immagine nella cartella Kelvaro_data\\extra.",
     "No pictures in the Kelvaro_data\\extra folder."},
    {"Copertina, disco e manuale si trovano negli archivi di scansioni in rete:",
     "Box, disc and manual can be found in the online scan archives:"},
    {"cerca le scansioni e il manuale della versione CD32",
     "look for the scans and the manual of the CD32 version"},
    {"Mettile nella cartella (PNG, JPG o il PDF del manuale) oppure indicale nel setup.",
     "Put them in the folder (PNG, JPG or the manual's PDF) or pick them in the setup."},
    {"L'ordine segue il nome: 01_copertina.jpg, 02_retro.jpg, 10_manuale.pdf ...",
     "They are sorted by name: 01_front.jpg, 02_back.jpg, 10_manual.pdf ..."},
    // Extra pictures (setup)
    {"Copertina fronte", "Box front"},
    {"Copertina retro", "Box back"},
    {"Disco", "Disc"},
    {"Manuale", "Manual"},
    // Side panels and tips
    {"IN SALTO", "JUMPING"},
    {"CONSIGLI", "TIPS"},
    {"MOSSE SPECIALI", "SPECIAL MOVES"},
    {"GIOCATORE 1", "PLAYER 1"},
    {"GIOCATORE 2", "PLAYER 2"},
    {"SELEZIONE", "SELECT"},
    {"F1 o Back+Start: menu delle impostazioni.", "F1 or Back+Start: settings menu."},
    {"F5 / F9: salva e carica lo stato.", "F5 / F9: save and load the state."},
    {"Pad CD32: nelle opzioni del gioco imposta PLY CONTROL su CD32 per avere tutti i tasti.",
     "CD32 pad: set PLY CONTROL to CD32 in the game options to get all the buttons."},
    {kv_tip_secret.it, kv_tip_secret.en},
    {"Le mosse speciali compaiono qui quando scegli il personaggio.",
     "The special moves show up here when you pick a fighter."},
    {"Comandi con il personaggio sul lato destro.", "Commands with the fighter on the right side."},
    // Pause banner
    {"PAUSA", "PAUSE"},
    {"Play o un altro tasto: riprendi", "Play or another button: resume"},
    {"Blu (B sul pad Xbox): abbandona l'incontro", "Blue (B on an Xbox pad): quit the fight"},
    {"F1: impostazioni", "F1: settings"},
    // Notes under special moves
    {kv_note_jump.it, kv_note_jump.en},
    {kv_note_steer.it, kv_note_steer.en},
    // Fighter biographies, in roster order
    {kv_bios[0].it, kv_bios[0].en},
    {kv_bios[1].it, kv_bios[1].en},
    {kv_bios[2].it, kv_bios[2].en},
    {kv_bios[3].it, kv_bios[3].en},
    {kv_bios[4].it, kv_bios[4].en},
    {kv_bios[5].it, kv_bios[5].en},
    {kv_bios[6].it, kv_bios[6].en},
    {kv_bios[7].it, kv_bios[7].en},
    {kv_bios[8].it, kv_bios[8].en},
    {kv_bios[9].it, kv_bios[9].en},
    {kv_bios[10].it, kv_bios[10].en},
    {kv_bios[11].it, kv_bios[11].en},
    // Save-slot messages
    {"Stato salvato nello slot %d", "State saved in slot %d"},
    {"Non riesco a scrivere lo slot %d", "Cannot write slot %d"},
    {"Stato dello slot %d caricato", "Slot %d state loaded"},
    {"Lo slot %d è vuoto", "Slot %d is empty"},
    // Window titles
    {"Kelvaro CD32 [F1 impostazioni]", "Kelvaro CD32 [F1 settings]"},
    {"Kelvaro CD32 - immagine classica (F2)", "Kelvaro CD32 - classic picture (F2)"},
    {"Kelvaro CD32 - immagine rimasterizzata (F2)", "Kelvaro CD32 - remastered picture (F2)"},
    {"Kelvaro CD32 - stato salvato nello slot %d (F9 per ricaricarlo)",
     "Kelvaro CD32 - state saved in slot %d (F9 to load it)"},
    {"Kelvaro CD32 - slot %d caricato", "Kelvaro CD32 - slot %d loaded"},
    // Installation (first run and setup)
    {"Kelvaro CD32 - installazione", "Kelvaro CD32 - installation"},
    {"Kelvaro - installazione: %s", "Kelvaro - installation: %s"},
    {"Scegli il file .cue di Kelvaro (CD32)", "Pick the .cue file of Kelvaro (CD32)"},
    {"Prima esecuzione: scegli il file .cue della tua immagine CD di Kelvaro (CD32).\nI file del gioco vengono copiati nella cartella Kelvaro_data accanto al programma.",
     "First start: pick the .cue file of your Kelvaro (CD32) CD image.\nThe game files are copied into the Kelvaro_data folder next to the program."},
    {"Serve l'immagine CD (.cue) per installare il gioco.\nPuoi anche trascinare il .cue sull'eseguibile.",
     "The CD image (.cue) is needed to install the game.\nYou can also drop the .cue on the program."},
    {"Serve il file .cue dell'immagine del CD (BIN/CUE).",
     "The .cue file of the CD image (BIN/CUE) is needed."},
    {"Non riesco ad aprire il file .cue.", "Cannot open the .cue file."},
    {"Questo .cue non sembra quello di Kelvaro CD32 (%d tracce).",
     "This .cue does not look like Kelvaro CD32 (%d tracks)."},
    {"Trovato: immagine del CD con %d tracce (1 dati, %d audio) in %d file.",
     "Found: CD image with %d tracks (1 data, %d audio) in %d files."},
    {"Copio il programma...", "Copying the program..."},
    {"Non trovo il programma del gioco accanto al setup, oppure non posso scrivere nella cartella scelta.",
     "The game program is not next to the setup, or the chosen folder is not writable."},
    {"Manca un file accanto al setup (SDL2.dll o l'icona).",
     "A file is missing next to the setup (SDL2.dll or the icon)."},
    {"Copio copertina, disco e manuale...", "Copying box, disc and manual..."},
    {"Creo il collegamento sul desktop...", "Creating the desktop shortcut..."},
    {"Creo il collegamento...", "Creating the shortcut..."},
    {"Installato. I dati vengono dal tuo CD: il programma non ne contiene.",
     "Installed. The data comes from your CD: the program contains none."},
    // Setup window
    {"La tua immagine del CD", "Your CD image"},
    {"trascina qui il file .cue dell'immagine BIN/CUE del CD32",
     "drop here the .cue file of your CD32 BIN/CUE image"},
    {"Scegli...", "Browse..."},
    {"Immagine del CD di Kelvaro CD32", "Kelvaro CD32 CD image"},
    {"Dove installarlo", "Where to install it"},
    {"Cambia...", "Change..."},
    {"Installa in", "Install into"},
    {"Opzioni", "Options"},
    {"Lingua del gioco", "Game language"},
    {"Collegamento sul desktop", "Desktop shortcut"},
    {"Copertina, disco e manuale (facoltativo)", "Box, disc and manual (optional)"},
    {"Manuale (PDF)", "Manual (PDF)"},
    {"Foto o scansioni tue della copertina e del disco (PNG o JPG) e il manuale in PDF o in "
     "immagine. Un clic su un pulsante gia' scelto lo toglie. Si vedono nella scheda EXTRA del "
     "menu F1.",
     "Your own photos or scans of the box and the disc (PNG or JPG) and the manual as a PDF or "
     "a picture. Click a chosen button again to clear it. They show up in the EXTRA tab of the "
     "F1 menu."},
    {"INSTALLA", "INSTALL"},
    {"Gioca", "Play"},
    {"Chiudi", "Close"},
    {"Indietro", "Back"},
    {"Lingua del setup e del menu", "Setup and menu language"},
    // Installation failures that the installer reports on its own.
    {"Disco pieno: installazione non completata", "Disk full: installation not completed"},
    {"Errore di scrittura nella cartella dati: installazione non completata",
     "Write error in the data folder: installation not completed"},
    {"Errore di lettura dell'immagine del CD", "Read error in the CD image"},
    // The runner cannot start the game.
    {"KVCD non trovato in %s", "KVCD not found in %s"},
    {"Il programma del gioco (KVCD) in %s non si carica.", "The game program (KVCD) in %s cannot be loaded."},
    // The first run on a system without a file chooser.
    {"Non trovo una finestra per scegliere i file (zenity o kdialog).\n"
     "Avvia il programma con il percorso del file .cue, per esempio:\n"
     "Kelvaro /percorso/Kelvaro.cue\n"
     "oppure trascina il .cue sull'eseguibile.",
     "No file chooser found (zenity or kdialog).\n"
     "Start the program with the path of the .cue file, for example:\n"
     "Kelvaro /path/Kelvaro.cue\n"
     "or drop the .cue on the program."},
    // What the player's saves, loads, screenshots and switches did.
    {"Non riesco a salvare nello slot %d: disco pieno", "Cannot save in slot %d: the disk is full"},
    {"Non riesco a salvare nello slot %d: cartella in sola lettura", "Cannot save in slot %d: the folder is read-only"},
    {"Lo slot %d è danneggiato", "Slot %d is damaged"},
    {"Non riesco a salvare lo screenshot", "Cannot save the screenshot"},
    {"Non riesco a salvare lo screenshot: disco pieno", "Cannot save the screenshot: the disk is full"},
    {"Non riesco a salvare lo screenshot: cartella in sola lettura", "Cannot save the screenshot: the folder is read-only"},
    {"Immagine classica (F2)", "Classic picture (F2)"},
    {"Immagine rimasterizzata (F2)", "Remastered picture (F2)"},
    {"In pausa - P per continuare", "Paused - P to continue"},
    // The installer's checks of the image.
    {"Immagine del CD incompleta: %s finisce a meta' di un settore (il file e' tagliato?)",
     "Incomplete CD image: %s ends inside a sector (is the file cut short?)"},
    {"Immagine del CD incompleta: la traccia 1 ha %llu settori, il suo file system ne dichiara %llu",
     "Incomplete CD image: track 1 has %llu sectors, its file system says %llu"},
    {"Immagine del CD incompleta: %s va oltre la fine della traccia 1",
     "Incomplete CD image: %s runs past the end of track 1"},
    {"Immagine del CD incompleta: la traccia %d manca in %s", "Incomplete CD image: track %d is missing from %s"},
    {"Il .cue chiede %lld secondi di silenzio prima della traccia %d: al massimo se ne installano %d",
     "The .cue asks for %lld seconds of silence before track %d: at most %d are installed"},
    {"Il .cue chiede un'installazione di %llu MB: al massimo se ne installano %llu",
     "The .cue asks for an installation of %llu MB: at most %llu are installed"},
    // One runner per data folder, and the data folder's path.
    {"Kelvaro CD32 è già in esecuzione con la cartella dati %s", "Kelvaro CD32 is already running with the data folder %s"},
    {"Il percorso della cartella dati è troppo lungo (%d caratteri, al massimo %d):\n%s",
     "The path of the data folder is too long (%d characters, at most %d):\n%s"},
    // Time control: run-ahead, rewind, fast-forward, frame advance, input display, replays.
    {"Anticipo input (run-ahead)", "Run-ahead"},
    {"Riavvolgimento e replay", "Rewind and replays"},
    {"Riavvolgimento (secondi, F3)", "Rewind (seconds, F3)"},
    {"Tasti del tempo", "Time keys"},
    {"F3 / F4 (tenuti premuti)", "F3 / F4 (held)"},
    {"riavvolge / avanti veloce fino a 8x", "rewind / fast-forward up to 8x"},
    {"pausa / un fotogramma avanti in pausa", "pause / one frame on while paused"},
    {"comandi a schermo / registra un replay", "input display / record a replay"},
    {"Kelvaro CD32 - registro il replay (F8 per fermarlo)", "Kelvaro CD32 - recording a replay (F8 to stop)"},
    {"Kelvaro CD32 - replay salvato: %d fotogrammi", "Kelvaro CD32 - replay saved: %d frames"},
    {"Kelvaro CD32 - non riesco a scrivere il replay, il file di prima resta com'era", "Kelvaro CD32 - cannot write the replay, the previous file is kept"},
    {"Kelvaro CD32 - non riesco a prendere lo stato per il replay", "Kelvaro CD32 - cannot take the state for the replay"},
    {"Kelvaro CD32 - riproduco il replay (Esc per finire)", "Kelvaro CD32 - playing a replay (Esc to end)"},
    {"Kelvaro CD32 - replay finito", "Kelvaro CD32 - replay ended"},
    {"Kelvaro CD32 - replay rifiutato: ", "Kelvaro CD32 - replay refused: "},
    {"Kelvaro CD32 - riavvolgo (F3)", "Kelvaro CD32 - rewinding (F3)"},
    {"Kelvaro CD32 - avanti veloce %dx (F4)", "Kelvaro CD32 - fast-forward %dx (F4)"},
    {"Kelvaro CD32 - fotogramma %d (F6 avanza, P riprende)", "Kelvaro CD32 - frame %d (F6 steps, P resumes)"},
    {"Kelvaro CD32 - comandi a schermo (F7)", "Kelvaro CD32 - input display on (F7)"},
    {"Kelvaro CD32 - comandi nascosti (F7)", "Kelvaro CD32 - input display off (F7)"},
    {"replay a posto", "replay fine"},
    {"non riesco a leggere il replay", "cannot read the replay"},
    {"il file è troppo grande per essere un replay", "the file is too large to be a replay"},
    {"il file non è un replay", "the file is not a replay"},
    {"replay di una versione che non conosco", "replay of a version this program does not know"},
    {"il replay è danneggiato", "the replay is damaged"},
    {"il replay è stato registrato con un altro gioco", "the replay was recorded with another game"},
    {"lo stato iniziale del replay non è valido", "the replay's start state is not valid"},
    {"non riesco a scrivere il replay", "cannot write the replay"},
    {"Replay", "Replays"},
    {"Nessun replay: F8 ne registra uno", "No replays: F8 records one"},
    {"%d fotogrammi", "%d frames"},
    {"Tab / LB RB: scheda      Su/Giu: scegli      Invio / A: riproduci      F1 / Esc / B: chiudi",
     "Tab / LB RB: tab      Up/Down: select      Enter / A: play      F1 / Esc / B: close"},
    {"Replay rifiutato: ", "Replay refused: "},
}};

// Translate a format before filling it in: "Stato salvato nello slot %d" has a row, but "Stato
// salvato nello slot 3" matches none and would stay Italian. The result goes straight to
// printf-style calls, so both halves of a row must take the same arguments. The signature fits
// install_translate, whose result failure() in the installer hands to vsnprintf: for
// kInstallErrCutSector the English row must keep its single %s. The pointer returned is either the
// table's own string or the caller's argument; nothing is allocated, so the result must not be
// freed, and an unmatched text lives only as long as the caller's buffer.
const char* tr(const char* text) {
  // Italian needs no lookup because the key is already the text to show, so the table is not
  // scanned at all in that language. The null test has to come before the loop, as strcmp on a
  // null pointer is undefined; a null text therefore comes back as null in both languages, and a
  // caller that may pass one must be ready to receive it.
  if (ui_lang == 0 || !text) return text;
  // A linear scan from the first row to the last, so rows may stand in any order and be grouped by
  // screen. If two rows had the same Italian key, the first would win and the second would never
  // be reached; an Italian word that needs two English renderings therefore needs two different
  // keys. T_ROWS has to equal the number of rows written in the table: a surplus row does not
  // compile, while a missing one leaves an empty row at the end, with no key for strcmp to
  // compare. A text without a row costs a comparison with every key.
  for (const TrRow& row : lang::rows)
    if (std::strcmp(row.it, text) == 0) return row.en;
  // The match is byte for byte, so letter case, accents, punctuation and the runs of spaces in the
  // hint lines all count: "Giocatore 1" gives "Player 1" and "GIOCATORE 1" gives "PLAYER 1", each
  // through its own row. Rewording an Italian text in the code without changing its key in the
  // table, or the other way round, lands here and shows Italian in the English interface with no
  // warning. The same path lets through texts that need no translation, such as a name or a
  // message already in English.
  return text;
}

// Returns 0 when the system's first preferred language is Italian and 1 in every other case,
// including when SDL cannot tell. Only the first entry counts: a list of Italian then English
// gives 0, but English then Italian gives 1, even though the user reads Italian too. The country
// part is not looked at, so Italian as set up in Switzerland also gives 0.
int lang_default() {
  // SDL returns one allocated array, ordered from the most preferred locale down and closed by an
  // entry whose language is null. The caller owns it, so every path after a successful call has to
  // reach the SDL_free below; a new early return placed between the two would leak the array.
  SDL_Locale* locales = SDL_GetPreferredLocales();
  // Null means that SDL could not find out the locales. There is nothing to free then, and English
  // is taken as the language more players are likely to read.
  if (!locales) return 1;
  // English is the starting value and only a positive match on Italian replaces it, so a missing,
  // empty or unfamiliar language code needs no branch of its own.
  int lang = 1;
  // Reading entry 0 is valid even for an empty list, because the closing entry is then the first
  // one; its language is null, which is why the pointer is tested before any letter is read. The
  // string belongs to the locale array and must not be used once that is freed.
  const char* code = locales[0].language;
  // Only the first two letters are compared, in either case, so "it", "IT" and a longer form such
  // as "ita" all select 0, while "is" or "id" pass the first test and fail the second. The order
  // of the tests matters: code[1] is read only after code[0] has proved to be a letter, so an
  // empty string stops at its terminator and nothing beyond it is read.
  if (code && (code[0] == 'i' || code[0] == 'I') && (code[1] == 't' || code[1] == 'T')) lang = 0;
  // One call releases the whole array together with the strings its entries point to, so the
  // entries must not be freed one by one. It has to come after the letter tests, which read from
  // that memory; lang is a plain number and outlives it. The memory comes from SDL's allocator,
  // hence SDL_free and not free.
  SDL_free(locales);
  return lang;
}
