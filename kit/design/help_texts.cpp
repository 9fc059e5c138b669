/*
 * Holds the hover-help table, whose rows carry four texts indexed by the clamped language, and
 * builds the text shown for a control. getHelpText upper-cases the control's name and title into
 * one search string. findHelpEntry walks the table from the top and returns the first row that
 * applies to the current editor and whose key or alternative key occurs as whole words. Circuit
 * keys get a caption prefix; with no match the tooltip or heading is used instead. Sliders get an
 * extra line, and notices stored in the control's properties go on top.
 */
#include "velmor/kit/design/help_texts.h"

#include "velmor/kit/widgets/level_match_lamp.h"

#include <cstring>

namespace velmor
{
namespace
{
// Texts are UTF-8 (the French ones with a blank before ':' and ';' and the
// typographic apostrophe).
const HelpEntry helpEntries[] = {
    { "PRE ALIVE", nullptr, HelpVariant::both,
      { "Strength of connected PREs. Their ALIVE switches must be on. INIT 150%.",
        "Stärke der verbundenen PREs. Deren ALIVE muss an sein. INIT 150%.",
        "Intensité des PRE connectés. Activez leur ALIVE. INIT 150%.",
        "Intensidad de los PRE conectados. Activa su ALIVE. INIT 150%." } },
    { "BUS ALIVE", nullptr, HelpVariant::both,
      { "BUS variation. Requires ALIVE on and GLUE above zero. INIT 100%.",
        "BUS-Bewegung. Benötigt ALIVE an und GLUE über null. INIT 100%.",
        "Variation du BUS. ALIVE actif et GLUE supérieur à zéro. INIT 100%.",
        "Variación del BUS. Requiere ALIVE y GLUE mayor que cero. INIT 100%." } },
    { "ALIVE", nullptr, HelpVariant::channelStrip,
      { "Subtle supply response and stereo variation. Strength comes from the connected BUS.",
        "Feine Versorgungsreaktion und Stereobewegung. Stärke über den verbundenen BUS.",
        "Réponse d’alimentation et variation stéréo subtiles. Intensité réglée par le BUS connecté.",
        "Respuesta de alimentación y variación estéreo sutiles. Intensidad desde el BUS conectado." } },
    { "ALIVE", nullptr, HelpVariant::mixBus,
      { "Adds movement to GLUE. Set GLUE above zero; adjust BUS ALIVE in Options.",
        "Bewegt die GLUE-Kompression. GLUE muss über null stehen; Stärke in Options bei BUS ALIVE.",
        "Anime la compression GLUE. GLUE doit dépasser zéro ; intensité via BUS ALIVE dans Options.",
        "Anima la compresión GLUE. GLUE debe superar cero; intensidad en BUS ALIVE, Options." } },
    { "MATCH", nullptr, HelpVariant::both,
      { "Measures once, adjusts OUTPUT, then stops. Play audio; click again to cancel.",
        "Misst einmal, gleicht OUTPUT an und stoppt. Audio abspielen; erneut klicken bricht ab.",
        "Mesure une fois, règle OUTPUT puis s’arrête. Lancez l’audio ; recliquez pour annuler.",
        "Mide una vez, ajusta OUTPUT y termina. Reproduce audio; otro clic cancela." } },
    { "CONSOLE A/B", nullptr, HelpVariant::both,
      { "Compare original and processed across this BUS and its connected PREs. Other groups stay unchanged.",
        "Original und bearbeitet für diesen BUS samt verbundenen PREs vergleichen. Andere Gruppen bleiben unverändert.",
        "Compare l’original et le traitement de ce BUS et des PRE connectés. Les autres groupes restent inchangés.",
        "Compara original y procesado en este BUS y sus PRE conectados. Los demás grupos no cambian." } },
    { "MODEL LINK", nullptr, HelpVariant::both,
      { "When on, model-key clicks reach unprotected PREs in this group. Turning on changes no models. APPLY saves.",
        "Modelltasten ändern ungeschützte PREs dieser Gruppe. Einschalten allein ändert kein Modell. APPLY speichert.",
        "Les touches de modèle changent les PRE non protégés du groupe. Activer seul ne change rien. APPLY valide.",
        "Las teclas de modelo cambian los PRE no protegidos del grupo. Activar no cambia modelos. APPLY guarda." } },
    { "PROTECTION", nullptr, HelpVariant::both,
      { "Keep this PRE model independent of MODEL LINK. DOD UDUV and A/B still include it. APPLY saves.",
        "Dieses PRE-Modell von MODEL LINK ausnehmen. DOD UDUV und A/B bleiben aktiv. APPLY speichert.",
        "Garde ce modèle PRE indépendant. DOD UDUV et A/B restent actifs. APPLY valide.",
        "Mantiene independiente este modelo PRE. DOD UDUV y A/B siguen activos. APPLY guarda." } },
    { "MEMBERSHIP", nullptr, HelpVariant::both,
      { "Tick to connect, untick to disconnect. APPLY confirms; CLOSE discards pending changes.",
        "Anhaken verbindet, Abwählen trennt. APPLY bestätigt; CLOSE verwirft offene Änderungen.",
        "Cochez pour connecter, décochez pour déconnecter. APPLY confirme ; CLOSE annule.",
        "Marca para conectar, desmarca para desconectar. APPLY confirma; CLOSE descarta." } },
    { "REFRESH", nullptr, HelpVariant::both,
      { "Refresh the list of available PREs.",
        "Liste verfügbarer PREs aktualisieren.",
        "Actualise la liste des PRE disponibles.",
        "Actualiza la lista de PRE disponibles." } },
    { "APPLY", nullptr, HelpVariant::both,
      { "Apply the selected connections, MODEL LINK and protection changes.",
        "Gewählte Verbindungen, MODEL LINK und Schutzänderungen übernehmen.",
        "Applique les connexions, MODEL LINK et protections choisies.",
        "Aplica las conexiones, MODEL LINK y protecciones elegidas." } },
    { "CONNECT", nullptr, HelpVariant::both,
      { "Assign PREs to a BUS. MODEL LINK optionally follows circuit choices; PROTECT keeps individual PRE models.",
        "PREs einem BUS zuordnen. MODEL LINK koppelt optional Modelle; PROTECT schützt einzelne PRE-Modelle.",
        "Associez les PRE à un BUS. MODEL LINK synchronise les modèles ; PROTECT conserve les choix individuels.",
        "Asigna PRE a un BUS. MODEL LINK sincroniza modelos; PROTECT conserva los modelos individuales." } },
    { "CONSOLE GROUP", nullptr, HelpVariant::both,
      { "Assign PREs to a BUS. MODEL LINK optionally follows circuit choices; PROTECT keeps individual PRE models.",
        "PREs einem BUS zuordnen. MODEL LINK koppelt optional Modelle; PROTECT schützt einzelne PRE-Modelle.",
        "Associez les PRE à un BUS. MODEL LINK synchronise les modèles ; PROTECT conserve les choix individuels.",
        "Asigna PRE a un BUS. MODEL LINK sincroniza modelos; PROTECT conserva los modelos individuales." } },
    { "DOD UDUV", nullptr, HelpVariant::both,
      { "Shares console load within the assigned group. Model changes have their own MODEL LINK switch in CONNECT.",
        "Teilt die Konsolenlast innerhalb der Gruppe. Modellwechsel haben den eigenen MODEL LINK in CONNECT.",
        "Partage la charge dans le groupe. Les modèles ont leur propre bouton MODEL LINK dans CONNECT.",
        "Comparte la carga dentro del grupo. Los modelos tienen su propio MODEL LINK en CONNECT." } },
    { "GLUE", nullptr, HelpVariant::both,
      { "Parallel compression: more density while retaining dry transients. ALIVE animates this compression. INIT 55%.",
        "Parallele Kompression: mehr Dichte bei erhaltenen trockenen Transienten. ALIVE bewegt sie. INIT 55%.",
        "Compression parallèle : densité et transitoires directs préservés. ALIVE l’anime. INIT 55%.",
        "Compresión paralela: densidad conservando transitorios secos. ALIVE la anima. INIT 55%." } },
    { "CONSOLE LOAD", nullptr, HelpVariant::both,
      { "Console operating load and shared supply interaction. INIT 50%.",
        "Arbeitslast der Konsole und gemeinsame Versorgungsreaktion. INIT 50%.",
        "Charge de la console et interaction d’alimentation partagée. INIT 50%.",
        "Carga de la consola e interacción de alimentación compartida. INIT 50%." } },
    { "PRE DRIVE", nullptr, HelpVariant::both,
      { "Drives connected PREs with inverse output compensation. 0 dB is neutral.",
        "Steuert verbundene PREs stärker an, mit inverser Ausgangskorrektur. 0 dB ist neutral.",
        "Pousse les PRE connectés avec compensation inverse de sortie. 0 dB est neutre.",
        "Excita los PRE conectados con compensación inversa de salida. 0 dB es neutro." } },
    { "DRIVE", nullptr, HelpVariant::both,
      { "Input drive into the circuit: more level produces stronger colour and saturation.",
        "Ansteuerung der Schaltung: mehr Pegel erzeugt stärkere Färbung und Sättigung.",
        "Niveau dans le circuit : plus de niveau augmente couleur et saturation.",
        "Nivel hacia el circuito: más nivel aumenta color y saturación." } },
    { "INPUT", nullptr, HelpVariant::both,
      { "Input drive into the circuit: more level produces stronger colour and saturation.",
        "Ansteuerung der Schaltung: mehr Pegel erzeugt stärkere Färbung und Sättigung.",
        "Niveau dans le circuit : plus de niveau augmente couleur et saturation.",
        "Nivel hacia el circuito: más nivel aumenta color y saturación." } },
    { "OUTPUT", nullptr, HelpVariant::both,
      { "Final output trim. LEVEL MATCH can set this once against the input.",
        "Ausgangspegel. LEVEL MATCH kann ihn einmalig zum Eingang abgleichen.",
        "Niveau de sortie. LEVEL MATCH peut l’aligner une fois sur l’entrée.",
        "Nivel de salida. LEVEL MATCH puede igualarlo una vez con la entrada." } },
    { "HEADROOM", nullptr, HelpVariant::both,
      { "Circuit operating margin. Lower values reach saturation earlier.",
        "Arbeitsreserve der Schaltung. Kleinere Werte erreichen früher Sättigung.",
        "Marge du circuit. Des valeurs basses saturent plus tôt.",
        "Margen del circuito. Los valores bajos saturan antes." } },
    { "TEXTURE", nullptr, HelpVariant::both,
      { "Amount of the selected circuit’s harmonic texture.",
        "Anteil der harmonischen Textur des gewählten Modells.",
        "Quantité de texture harmonique du circuit choisi.",
        "Cantidad de textura armónica del circuito elegido." } },
    { "CIRCUIT", nullptr, HelpVariant::both,
      { "Select this PRE circuit. Protected PREs keep independent model choices.",
        "Dieses PRE-Modell wählen. Geschützte PREs behalten ihre eigene Modellwahl.",
        "Choisit ce circuit PRE. Les PRE protégés conservent leurs modèles indépendants.",
        "Selecciona este circuito PRE. Los PRE protegidos conservan sus modelos independientes." } },
    { "CHARACTER", nullptr, HelpVariant::both,
      { "OPEN: headroom. IRON: transformer weight. PUNCH: faster envelope. The IRON knob separately sets its amount.",
        "OPEN: Headroom. IRON: Trafogewicht. PUNCH: schnellere Hüllkurve. Der IRON-Regler bestimmt separat die Stärke.",
        "OPEN : marge. IRON : poids du transformateur. PUNCH : enveloppe rapide. Le bouton IRON règle séparément l’intensité.",
        "OPEN: margen. IRON: peso del transformador. PUNCH: envolvente rápida. El mando IRON regula la intensidad." } },
    { "IRON", nullptr, HelpVariant::both,
      { "Amount of transformer character; separate from the IRON character button.",
        "Stärke des Trafocharakters; unabhängig vom IRON-Charaktertaster.",
        "Quantité de caractère du transformateur, distincte du bouton de caractère IRON.",
        "Cantidad de carácter del transformador, distinta del botón de carácter IRON." } },
    { "SWEET", nullptr, HelpVariant::both,
      { "Broad smile EQ: low weight, cleaner low mids and open highs. Amount is in Options.",
        "Breiter Smile-EQ: Bassgewicht, aufgeräumte Tiefmitten, offene Höhen. Stärke in Options.",
        "EQ sourire : poids grave, bas médiums dégagés et aigus ouverts. Intensité dans Options.",
        "EQ de sonrisa: peso grave, medios bajos limpios y agudos abiertos. Intensidad en Options." } },
    { "LOW CUT", "SLOPE", HelpVariant::both,
      { "Removes low frequencies. 6 is broad, 12 adds punch, BES keeps transients smooth. Frequency only acts when ON.",
        "Entfernt tiefe Frequenzen. 6 breit, 12 mit Punch, BES weich. Frequenz wirkt nur bei ON.",
        "Atténue les graves. 6 large, 12 percutant, BES doux. La fréquence agit uniquement sur ON.",
        "Atenúa graves. 6 amplio, 12 con pegada, BES suave. La frecuencia actúa solo en ON." } },
    { "MIX", nullptr, HelpVariant::both,
      { "Blend of the processed PRE and its dry input.",
        "Mischung aus bearbeitetem PRE und trockenem Eingang.",
        "Mélange du PRE traité et de l’entrée directe.",
        "Mezcla del PRE procesado y la entrada seca." } },
    { "REALTIME", "BOUNCE", HelpVariant::both,
      { "ECO saves CPU; NORMAL is the playback default; HIGH is the offline-bounce default. The host must report offline rendering.",
        "ECO spart CPU; NORMAL ist der Wiedergabe-Standard; HIGH der Offline-Bounce-Standard. Der Host muss Offline-Rendering melden.",
        "ECO économise le CPU ; NORMAL pour la lecture, HIGH pour l’export hors ligne signalé par l’hôte.",
        "ECO ahorra CPU; NORMAL para reproducción, HIGH para exportación sin conexión indicada por el host." } },
    { "BREATHE", nullptr, HelpVariant::both,
      { "Optional mix breathing: OFF, restrained SOFT or stronger DEEP. Independent of ALIVE.",
        "Optionales Mix-Atmen: OFF, dezentes SOFT oder stärkeres DEEP. Unabhängig von ALIVE.",
        "Respiration facultative : OFF, SOFT discret ou DEEP plus fort. Indépendante d’ALIVE.",
        "Respiración opcional: OFF, SOFT sutil o DEEP más intenso. Independiente de ALIVE." } },
    { "COLOUR", nullptr, HelpVariant::both,
      { "Choose one of five metal colours. Sound stays the same.",
        "Eines von fünf Metall-Farbsets wählen. Der Klang bleibt gleich.",
        "Choisissez une des cinq couleurs métalliques. Le son reste identique.",
        "Elige uno de cinco colores metálicos. El sonido permanece igual." } },
    { "LANGUAGE", nullptr, HelpVariant::both,
      { "Language for welcome, introduction and Flying Help.",
        "Sprache für Willkommen, Einführung und Flying Help.",
        "Langue de l’accueil, de la visite et de l’aide contextuelle.",
        "Idioma de bienvenida, introducción y ayuda contextual." } },
    { "SIZE", nullptr, HelpVariant::both,
      { "Change the editor size; audio quality stays the same.",
        "Fenstergröße ändern; Audioqualität bleibt gleich.",
        "Change la taille de la fenêtre, sans changer la qualité audio.",
        "Cambia el tamaño de la ventana sin cambiar la calidad de audio." } },
    { "PRESET", nullptr, HelpVariant::both,
      { "Recall INIT or a factory sound, save or load your own presets.",
        "INIT oder Werkssound laden, eigene Presets speichern und laden.",
        "Rappelez INIT ou un son d’usine ; sauvegardez et chargez vos presets.",
        "Carga INIT o un sonido de fábrica; guarda y carga tus presets." } },
    { "RESET", nullptr, HelpVariant::both,
      { "Clear peak holds and accumulated loudness history.",
        "Spitzenwertspeicher und gesammelte Lautheit zurücksetzen.",
        "Efface les crêtes et l’historique de sonie accumulé.",
        "Borra los picos retenidos y el historial de sonoridad." } },
    { "METER", nullptr, HelpVariant::both,
      { "Switch the meter display between level, loudness and stereo image.",
        "Meter zwischen Pegel, Lautheit und Stereobild umschalten.",
        "Bascule entre niveau, sonie et image stéréo.",
        "Alterna entre nivel, sonoridad e imagen estéreo." } },
    { "HELP", nullptr, HelpVariant::both,
      { "Toggle short hints at the control you use. Language is in Options.",
        "Kurze Hinweise am bedienten Control ein-/ausschalten. Sprache in Options.",
        "Active les conseils courts sur la commande utilisée. Langue dans Options.",
        "Activa consejos breves en el control utilizado. Idioma en Options." } },
    { "INTRODUCTION", nullptr, HelpVariant::both,
      { "Four short tips at actual controls. Skip at any time; sound stays unchanged.",
        "Vier kurze Hinweise an echten Controls. Jederzeit schließen; Klang bleibt unverändert.",
        "Quatre conseils sur les commandes. Fermez à tout moment, sans changer le son.",
        "Cuatro consejos junto a controles. Cierra cuando quieras sin cambiar el sonido." } },
    { "OPTIONS", nullptr, HelpVariant::both,
      { "Choose audio quality, window size, metal colours and help language.",
        "Audioqualität, Fenstergröße, Metallfarben und Hilfesprache wählen.",
        "Choisissez la qualité audio, la taille, les couleurs métalliques et la langue de l’aide.",
        "Elige calidad de audio, tamaño, colores metálicos e idioma de la ayuda." } },
    { "CLOSE", nullptr, HelpVariant::both,
      { "Return to the plugin.",
        "Zurück zum Plugin.",
        "Retour au plugin.",
        "Volver al plugin." } },
    { "INSTAGRAM", "ROVAZODIZID", HelpVariant::both,
      { "Open this VELMOR TOOLS link in your browser.",
        "Diesen VELMOR-TOOLS-Link im Browser öffnen.",
        "Ouvre ce lien VELMOR TOOLS dans le navigateur.",
        "Abre este enlace VELMOR TOOLS en el navegador." } },
};

// One line per help language, indexed like each row's texts and appended to every slider's help.
const char* const sliderLines[HelpLanguage::count] = {
    "Double-click: INIT. Click value: type; Enter saves, Escape cancels.",
    "Doppelklick: INIT. Wert anklicken: tippen; Enter bestätigt, Escape verwirft.",
    "Double-clic : INIT. Cliquez la valeur : saisir ; Entrée valide, Échap annule.",
    "Doble clic: INIT. Clic en valor: escribir; Intro confirma, Escape cancela.",
};

// Compared by content with strcmp, so a row only needs the same spelling, not the same pointer.
constexpr const char* circuitKey = "CIRCUIT";

// A both row applies everywhere; a channelStrip row applies only when isPre is true, and any other
// row only when it is false.
bool rowApplies (const HelpEntry& entry, bool isPre) noexcept
{
    // Example: the channel-strip ALIVE row with isPre true gives true == true; in the mix bus it
    // gives true == false and is skipped, so the mix-bus ALIVE row is reached.
    return entry.variant == HelpVariant::both
        || (entry.variant == HelpVariant::channelStrip) == isPre;
}

// A key word counts only as whole words of the search string: "CONNECT" must
// not find the connect panel's "Close connections" key, whose help is CLOSE's.
bool containsWords (const juce::String& search, const char* keyWord)
{
    const auto key = juce::String::fromUTF8 (keyWord);
    // Only letters and digits join words, so blanks, '/', ':' and '.' all end one.
    const auto isWordCharacter = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit (c); };

    // Each occurrence is tried in turn, since an early one inside a longer word must not hide a
    // later standalone one. Example: MATCH in "GAIN MATCH " is found at 5 and ends at 10 on a
    // blank, so it counts.
    for (int at = search.indexOf (key); at >= 0; at = search.indexOf (at + 1, key))
    {
        // end is the index just past the occurrence; it equals the string's length when the key
        // ends the search.
        const int end = at + key.length();
        if ((at == 0 || ! isWordCharacter (search[at - 1])) && (end >= search.length() || ! isWordCharacter (search[end])))
            return true;
    }
    // Either the key does not occur at all, or none of its occurrences stands alone.
    return false;
}

// Example: the mix-bus key SCOREBOARD RESET with title "Reset metering" searches "SCOREBOARD RESET
// RESET METERING"; RESET matches, while METER would not, because METERING continues the word.
bool rowMatches (const HelpEntry& entry, const juce::String& search)
{
    // The alternative key lets one row serve controls with other names: SLOPE shares LOW CUT's
    // text and BOUNCE shares REALTIME's.
    return containsWords (search, entry.key) || (entry.alternativeKey != nullptr && containsWords (search, entry.alternativeKey));
}
} // namespace

// The whole table, in its search order.
std::span<const HelpEntry> getHelpEntries() noexcept
{
    return helpEntries;
}

// Shown above a control's help when the control's matchLimitedProperty is set.
juce::String getLimitedMatchNotice (int language)
{
    // One notice per help language, chosen with the same clamped index as every other text here.
    static const char* const notices[] = {
        "Last match limited: the level needed lay beyond the OUTPUT range, so OUTPUT was set to its end.",
        "Letzter Abgleich begrenzt: Der nötige Pegel lag außerhalb des OUTPUT-Bereichs; OUTPUT steht an dessen Ende.",
        "Dernier alignement limité : le niveau requis dépasse la plage de OUTPUT, réglé à sa limite.",
        "Último ajuste limitado: el nivel necesario excede el rango de OUTPUT; OUTPUT quedó en su límite.",
    };
    return juce::String::fromUTF8 (notices[HelpLanguage::clamp (language)]);
}

juce::String getSliderHelpLine (int language)
{
    return juce::String::fromUTF8 (sliderLines[HelpLanguage::clamp (language)]);
}

// Expects an upper-case search, because every key is upper case and indexOf compares
// case-sensitively. Rows are tried from the top and the first hit wins, so the table's order
// matters. Example: "PRE ALIVE PRE ALIVE" also contains ALIVE as a word, so PRE ALIVE must come
// first. "HELP LANGUAGE HELP LANGUAGE" reaches LANGUAGE before HELP, and "CHARACTER IRON
// CHARACTER" reaches CHARACTER before IRON.
const HelpEntry* findHelpEntry (const juce::String& upperCaseSearch, bool isPre)
{
    // Example: the channel strip's HEADER ALIVE search contains ALIVE but neither PRE ALIVE nor
    // BUS ALIVE, so it reaches the channel-strip ALIVE row.
    for (const auto& entry : helpEntries)
        if (rowApplies (entry, isPre) && rowMatches (entry, upperCaseSearch))
            return &entry;

    // No row both applies and matches; the callers then fall back to other texts.
    return nullptr;
}

// Returns the first matching row's text in the clamped language, or an empty string when nothing
// matches; unlike getHelpText it adds no prefix, fallback or notice.
juce::String findHelpRowText (const juce::String& upperCaseSearch, int language, bool isPre)
{
    const auto* entry = findHelpEntry (upperCaseSearch, isPre);
    return entry != nullptr ? juce::String::fromUTF8 (entry->texts[(size_t) HelpLanguage::clamp (language)]) : juce::String();
}

// Prefers the title, then the name, then a button's text; a control with none of these gets an
// empty heading.
juce::String getHelpHeading (const juce::Component& control)
{
    if (control.getTitle().isNotEmpty())
        return control.getTitle();

    if (control.getName().isNotEmpty())
        return control.getName();

    if (const auto* button = dynamic_cast<const juce::Button*> (&control))
        return button->getButtonText();

    return {};
}

juce::String getHelpText (const juce::Component& control, int language, bool isPre)
{
    // Clamped once, so the row text, the slider line and the notice all use the same language.
    language = HelpLanguage::clamp (language);
    // Name and title are joined with a blank so that a key can be found in either, and upper-cased
    // to match the table. Example: a window-size button named S with title "Window size S: ..."
    // gives a search with SIZE as a whole word, which picks the SIZE row.
    const auto search = (control.getName() + " " + control.getTitle()).toUpperCase();

    juce::String text;

    // Example: a key named INTRO with title "Short introduction" has no INTRO row but reaches the
    // INTRODUCTION row, since INTRODUCTION is a whole word of its search.
    if (const auto* entry = findHelpEntry (search, isPre))
    {
        text = juce::String::fromUTF8 (entry->texts[(size_t) language]);

        // A circuit key names its circuit before the shared sentence.
        if (std::strcmp (entry->key, circuitKey) == 0)
        {
            // Circuit keys share one row, so the button's caption names the circuit that is meant;
            // a control that is not a button gets only the ": " prefix.
            const auto* button = dynamic_cast<const juce::Button*> (&control);
            text = (button != nullptr ? button->getButtonText() : juce::String()) + ": " + text;
        }
    }

    // getTooltip is not const in JUCE, though it only reads.
    if (text.isEmpty())
        if (auto* client = dynamic_cast<juce::TooltipClient*> (const_cast<juce::Component*> (&control)))
            text = client->getTooltip();

    // With no matching row and no tooltip, the heading is used, so a control with a title, name or
    // button text still shows something.
    if (text.isEmpty())
        text = getHelpHeading (control);

    // Every slider gets the line about double-click and typed values in the same language,
    // whatever text came before it.
    if (dynamic_cast<const juce::Slider*> (&control) != nullptr)
        text << "\n" << getSliderHelpLine (language);

    // Notices go above the help text, with a blank line between them.
    if (const auto notice = control.getProperties()[helpNoticeProperty].toString(); notice.isNotEmpty())
        text = notice + "\n\n" + text;

    // Added last, so the limited-match notice ends up above any other notice. Example: text T,
    // notice N and a limited match give the limited notice, a blank line, N, a blank line, then T.
    if ((bool) control.getProperties().getWithDefault (matchLimitedProperty, false))
        text = getLimitedMatchNotice (language) + "\n\n" + text;

    // Empty only when no row, tooltip, heading or notice supplied any text and the control is not
    // a slider.
    return text;
}
} // namespace velmor
