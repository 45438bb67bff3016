/*
 * Prints into PDF files through cairo, one new numbered file for each job. startDoc opens the file
 * and a surface that streams into it, startPage sets up device units inside the margins,
 * extTextOut draws with the selected font, and endPage emits the page. endDoc and abortDoc both
 * end in closeJob, which keeps or deletes the file. Fonts are found through fontconfig and
 * measured when they are made, so they need no open job. Only one job can be open at a time, and
 * page calls without one fail.
 */
#include "services/print/pdf_printer.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <errno.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "platform/utf.hpp"
#include "platform/win32_error.hpp"

namespace hcy {

namespace {

// A face that fontconfig finds for the font's name; fixed-pitch fonts that match no monospace face
// fall back to the system's monospace face.
std::string matchFamily(const std::string& name, bool fixedPitch, bool bold, bool italic) {
  // Gives the family found and whether it is monospace. If fontconfig finds nothing, the family
  // asked for comes back with false.
  auto match = [&](const std::string& family, bool mono) -> std::pair<std::string, bool> {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {family, false};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (mono) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before FcFontMatch: the first applies the configured rules, the
    // second fills in what the pattern still lacks.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    std::pair<std::string, bool> out{family, false};
    if (found) {
      FcChar8* matched = nullptr;
      int spacing = FC_PROPORTIONAL;
      // The string belongs to the found pattern, so it is copied before that pattern is destroyed.
      if (FcPatternGetString(found, FC_FAMILY, 0, &matched) == FcResultMatch && matched) {
        out.first = reinterpret_cast<const char*>(matched);
      }
      // The comparison also accepts character-cell faces, whose value is above FC_MONO. A face
      // that states no spacing counts as proportional.
      out.second = FcPatternGetInteger(found, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_MONO;
      FcPatternDestroy(found);
    }
    FcPatternDestroy(pattern);
    return out;
  };
  const std::string wanted = name.empty() ? "monospace" : name;
  auto [family, mono] = match(wanted, fixedPitch);
  // The spacing in the pattern is only a preference and fontconfig returns the nearest face it
  // has, so the result has to be checked.
  if (fixedPitch && !mono) family = match("monospace", true).first;
  return family;
}

// Keeps the characters of a printer name that are safe in a file name.
std::string safeFileName(std::u16string_view printer) {
  std::string out;
  for (char16_t c : printer) {
    if (out.size() >= 64) break;
    // A dot is kept except at the start, so the name is never hidden or a step to a parent folder:
    // "HP 2.0/A" becomes "HP_2.0_A" and ".." becomes "_.". A character outside the basic plane is
    // two units and gives two underscores.
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                       c == u'-' || c == u'_' || (c == u'.' && !out.empty());
    out += plain ? static_cast<char>(c) : '_';
  }
  return out.empty() ? std::string("printer") : out;
}

// cairo calls this with each piece of the PDF. write may take only part of a piece, so the loop
// goes on from where it stopped; an interrupted call is repeated, and any other failure puts the
// surface into an error state that closeJob finds.
cairo_status_t writeTo(void* closure, const unsigned char* data, unsigned int length) {
  const int fd = *static_cast<int*>(closure);
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return CAIRO_STATUS_WRITE_ERROR;
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// The first variable that is set and not empty decides. The folder is not created here; if it is
// missing, startDoc fails with kErrorPathNotFound.
std::string printFolder() {
  if (const char* dir = std::getenv("HCY_PRINT_DIR"); dir && *dir) return dir;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/hcy/print";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/hcy/print";
}

// Owns both cairo references. The face and size are used for drawing, the scaled font for
// measuring.
struct PdfPrinterDc::Font {
  FontHandle handle = 0;
  cairo_font_face_t* face = nullptr;
  cairo_scaled_font_t* scaled = nullptr;
  double size = 0;  // em size in device units
  bool underline = false;
  bool strikeOut = false;
  TextMetrics metrics;

  ~Font() {
    if (scaled) cairo_scaled_font_destroy(scaled);
    if (face) cairo_font_face_destroy(face);
  }
};

// Has no destructor: the descriptor, surface and context are released by closeJob alone, so a job
// must not be dropped without it.
struct PdfPrinterDc::Job {
  int fd = -1;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  bool pageOpen = false;
};

namespace {

// Hinting is off so that widths and heights grow in proportion to the size, which makeFont relies
// on when it scales from a size of 1. The caller owns the result.
cairo_scaled_font_t* scaledFont(cairo_font_face_t* face, double size) {
  cairo_matrix_t font, identity;
  cairo_matrix_init_scale(&font, size, size);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &font, &identity, options);
  cairo_font_options_destroy(options);
  // cairo reports failure through an error object and not a null pointer, so the status is turned
  // into null for the callers.
  if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(scaled);
    return nullptr;
  }
  return scaled;
}

// The font face and size of a logical font on a device of `dpi` dots per inch; false when cairo has
// no face for it.
bool makeFont(const LogFont& logFont, int32_t dpi, cairo_font_face_t** faceOut, cairo_scaled_font_t** scaledOut,
              double* sizeOut) {
  // A name that fills all 32 units has no terminator, so the search stops at the end of the array.
  const char16_t* end = std::find(logFont.faceName, logFont.faceName + 32, u'\0');
  const std::string name = toUtf8(std::u16string_view(logFont.faceName, end - logFont.faceName));
  const bool fixed = (logFont.pitchAndFamily & 0x3) == kFixedPitch || (logFont.pitchAndFamily & 0xF0) == kFfModern;
  // The toy face knows only normal and bold, so the weights are split at 600: 500 prints normal,
  // 700 bold.
  const bool bold = logFont.weight >= 600;
  const bool italic = logFont.italic != 0;
  const std::string family = matchFamily(name, fixed || name.empty(), bold, italic);
  cairo_font_face_t* face = cairo_toy_font_face_create(
      family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return false;
  }
  // At 600 dots per inch this is 12 * 600 / 72 = 100 units.
  double size = 12.0 * dpi / 72.0;  // the device's default: 12 points
  if (logFont.height < 0) {
    // A negative height is the em size itself: -100 gives 100.
    size = -static_cast<double>(logFont.height);
  } else if (logFont.height > 0) {
    // A cell height: the em size whose ascent and descent add up to it.
    cairo_scaled_font_t* unit = scaledFont(face, 1.0);
    if (!unit) {
      cairo_font_face_destroy(face);
      return false;
    }
    cairo_font_extents_t e;
    cairo_scaled_font_extents(unit, &e);
    cairo_scaled_font_destroy(unit);
    // With ascent 0.9 and descent 0.3 at size 1, a cell height of 120 gives 120 / 1.2 = 100. The
    // test avoids a division by zero for a face without extents.
    size = e.ascent + e.descent > 0 ? logFont.height / (e.ascent + e.descent) : logFont.height;
  }
  cairo_scaled_font_t* scaled = scaledFont(face, size);
  // The out parameters are written only after this check, so on failure the caller's Font keeps
  // its nulls and its destructor frees nothing.
  if (!scaled) {
    cairo_font_face_destroy(face);
    return false;
  }
  *faceOut = face;
  *scaledOut = scaled;
  *sizeOut = size;
  return true;
}

// The metrics as the printers' system gives them for a Western character set: the widest character is
// the widest of the printable Latin-1 characters (not of every glyph the face holds), so that a
// monospace face has equal average and widest characters.
TextMetrics metricsOf(cairo_scaled_font_t* scaled) {
  cairo_font_extents_t e;
  cairo_scaled_font_extents(scaled, &e);
  cairo_text_extents_t x;
  cairo_scaled_font_text_extents(scaled, "x", &x);
  double widest = 0;
  for (char32_t c = 0x20; c <= 0xFF; ++c) {
    // Jumps from DEL over the control characters 0x80 to 0x9F; 0xA0 is measured in this same pass.
    if (c == 0x7F) c = 0xA0;
    std::string utf8;
    appendUtf8(utf8, c);
    cairo_text_extents_t t;
    cairo_scaled_font_text_extents(scaled, utf8.c_str(), &t);
    widest = std::max(widest, t.x_advance);
  }
  TextMetrics m;
  // Both parts are rounded up on their own so that the cell is not too small: 9.2 and 2.3 give 10
  // + 3 = 13.
  m.ascent = static_cast<int32_t>(std::ceil(e.ascent));
  m.descent = static_cast<int32_t>(std::ceil(e.descent));
  m.height = m.ascent + m.descent;
  // The rounding up can make the cell taller than cairo's line height; the leading is then 0 and
  // not negative.
  m.externalLeading = std::max(0, static_cast<int32_t>(std::lround(e.height)) - m.height);
  m.aveCharWidth = static_cast<int32_t>(std::lround(x.x_advance));
  m.maxCharWidth = static_cast<int32_t>(std::lround(widest));
  return m;
}

}  // namespace

PdfPrinterDc::PdfPrinterDc(std::string folder, std::u16string printerName, PdfPage page)
    : folder_(std::move(folder)), baseName_(safeFileName(printerName)), page_(page) {
  // The stock font: a monospace face of 12 points, whose advance fits the usual 10 characters an inch.
  LogFont stock;
  stock.pitchAndFamily = kFixedPitch | kFfModern;
  auto font = std::make_unique<Font>();
  font->handle = kStockFont;
  // If no face can be had, the stock font is left out of the list and find(kStockFont) gives null,
  // so calls that need it fail.
  if (makeFont(stock, page_.dpi, &font->face, &font->scaled, &font->size)) {
    font->metrics = metricsOf(font->scaled);
    fonts_.push_back(std::move(font));
  }
}

PdfPrinterDc::~PdfPrinterDc() {
  // A job still open here is discarded with its file; only endDoc keeps one.
  if (job_) closeJob(false);
}

// The list owns its fonts through pointers, so the result stays valid when the list grows, until
// deleteFont removes that font.
PdfPrinterDc::Font* PdfPrinterDc::find(FontHandle font) {
  for (auto& f : fonts_) {
    if (f->handle == font) return f.get();
  }
  return nullptr;
}

int32_t PdfPrinterDc::mapMode() { return kMmText; }

int32_t PdfPrinterDc::deviceCaps(int32_t index) {
  // The margin comes off both sides: 8.5 inches with margins of 0.25 at 600 dots per inch give 8 *
  // 600 = 4800 units.
  const double printableX = page_.widthInches - 2 * page_.marginInches;
  const double printableY = page_.heightInches - 2 * page_.marginInches;
  switch (index) {
    case kHorzRes: return static_cast<int32_t>(std::lround(printableX * page_.dpi));
    case kVertRes: return static_cast<int32_t>(std::lround(printableY * page_.dpi));
    case kLogPixelsX:
    case kLogPixelsY: return page_.dpi;
    default: return 0;
  }
}

FontHandle PdfPrinterDc::createFont(const LogFont& logFont) {
  auto font = std::make_unique<Font>();
  if (!makeFont(logFont, page_.dpi, &font->face, &font->scaled, &font->size)) {
    setLastError(kErrorInvalidParameter);
    return 0;
  }
  font->handle = nextFont_++;
  font->underline = logFont.underline != 0;
  font->strikeOut = logFont.strikeOut != 0;
  font->metrics = metricsOf(font->scaled);
  fonts_.push_back(std::move(font));
  return fonts_.back()->handle;
}

bool PdfPrinterDc::deleteFont(FontHandle font) {
  // Refusing the selected font keeps selected_ from naming a font that is gone.
  if (font == kStockFont || font == selected_) return false;
  const auto it = std::find_if(fonts_.begin(), fonts_.end(), [&](const auto& f) { return f->handle == font; });
  if (it == fonts_.end()) return false;
  fonts_.erase(it);
  return true;
}

FontHandle PdfPrinterDc::selectFont(FontHandle font) {
  if (!find(font)) return 0;
  // Returns the font selected before, so the caller can put it back. An unknown handle gives 0 and
  // changes nothing.
  return std::exchange(selected_, font);
}

uint32_t PdfPrinterDc::setTextColor(uint32_t colorRef) {
  if (colorRef & 0xFF000000) return kClrInvalid;
  return std::exchange(color_, colorRef);
}

bool PdfPrinterDc::textMetrics(TextMetrics* out) {
  Font* font = find(selected_);
  if (!font || !out) return false;
  *out = font->metrics;
  return true;
}

int32_t PdfPrinterDc::setAbortProc(AbortProc proc) {
  abortProc_ = proc;
  return 1;
}

int32_t PdfPrinterDc::startDoc(const DocInfo& doc) {
  if (job_) {
    setLastError(kErrorInvalidParameter);
    return kSpError;
  }
  auto job = std::make_unique<Job>();
  // O_EXCL makes the test for an existing file and its creation one step, so two processes cannot
  // get the same file. If numbers 1 and 2 are taken, this job gets 3.
  for (unsigned n = 1; n < 100000 && job->fd < 0; ++n) {
    const std::string path = folder_ + "/" + baseName_ + "-" + std::to_string(n) + ".pdf";
    job->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (job->fd >= 0) {
      path_ = path;
    } else if (errno != EEXIST) {
      setLastError(errno == ENOENT ? kErrorPathNotFound : win32ErrorFromErrno(errno));
      return kSpError;
    }
  }
  if (job->fd < 0) {
    setLastError(kErrorFileExists);
    return kSpError;
  }
  // PDF sizes are in points of 1/72 inch, so 8.5 inches are 612. The address of fd stays good
  // after the move below, because only the pointer to the job moves.
  job->surface = cairo_pdf_surface_create_for_stream(writeTo, &job->fd, page_.widthInches * 72.0,
                                                     page_.heightInches * 72.0);
  // Stored before the status check so that closeJob can release the surface and delete the file if
  // it failed.
  job_ = std::move(job);
  if (cairo_surface_status(job_->surface) != CAIRO_STATUS_SUCCESS) {
    closeJob(false);
    // Set after closeJob, which may store an error of its own.
    setLastError(kErrorGenFailure);
    return kSpError;
  }
  const std::string title = toUtf8(doc.name);
  cairo_pdf_surface_set_metadata(job_->surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(job_->surface, CAIRO_PDF_METADATA_CREATOR, "hcytfutl");
  job_->cr = cairo_create(job_->surface);
  // Job numbers are shared by all device contexts of the process and start at 1.
  static std::atomic<int32_t> jobs{0};
  return ++jobs;
}

int32_t PdfPrinterDc::startPage() {
  if (!job_ || job_->pageOpen) return kSpError;
  cairo_t* cr = job_->cr;
  // The context outlives the page, so matrix and clip are reset first; otherwise the margins and
  // scale would add up from page to page.
  cairo_identity_matrix(cr);
  cairo_reset_clip(cr);
  // The offset is in points, so it must come before the scale. With a margin of 0.25 inch at 600
  // dots per inch, x = 600 lands at 18 + 72 = 90 points from the paper's edge.
  cairo_translate(cr, page_.marginInches * 72.0, page_.marginInches * 72.0);
  cairo_scale(cr, 72.0 / page_.dpi, 72.0 / page_.dpi);
  cairo_rectangle(cr, 0, 0, deviceCaps(kHorzRes), deviceCaps(kVertRes));
  cairo_clip(cr);
  job_->pageOpen = true;
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? 1 : kSpError;
}

bool PdfPrinterDc::extTextOut(int32_t x, int32_t y, uint32_t, std::u16string_view text) {
  Font* font = find(selected_);
  if (!job_ || !job_->pageOpen || !font) {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  cairo_t* cr = job_->cr;
  cairo_set_font_face(cr, font->face);
  // The page is already scaled to device units, so the size used for measuring serves here
  // unchanged.
  cairo_set_font_size(cr, font->size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  // Red is the lowest byte: 0x00FF8000 has red 0, green 0x80 and blue 0xFF.
  cairo_set_source_rgb(cr, (color_ & 0xFF) / 255.0, ((color_ >> 8) & 0xFF) / 255.0, ((color_ >> 16) & 0xFF) / 255.0);
  const std::string utf8 = toUtf8(text);
  // y is the top of the character cell, but cairo draws from the baseline: y = 100 with ascent 10
  // draws at 110.
  const double baseline = y + font->metrics.ascent;
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, utf8.c_str());
  if (font->underline || font->strikeOut) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, utf8.c_str(), &e);
    cairo_set_line_width(cr, std::max(1.0, font->size / 20));
    auto line = [&](double at) {
      cairo_move_to(cr, x, at);
      cairo_rel_line_to(cr, e.x_advance, 0);
      cairo_stroke(cr);
    };
    // y grows downwards, so the underline is added below the baseline and the strike-out
    // subtracted above it.
    if (font->underline) line(baseline + font->size / 10);
    if (font->strikeOut) line(baseline - font->size * 0.3);
  }
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

int32_t PdfPrinterDc::endPage() {
  if (!job_ || !job_->pageOpen) return kSpError;
  cairo_show_page(job_->cr);
  job_->pageOpen = false;
  if (cairo_surface_status(job_->surface) != CAIRO_STATUS_SUCCESS) return kSpError;
  // Asked after each page; an answer of 0 cancels the whole job and deletes the file, pages
  // already emitted included.
  if (abortProc_ && abortProc_(this, 0) == 0) {
    closeJob(false);
    return kSpAppAbort;
  }
  return 1;
}

int32_t PdfPrinterDc::endDoc() {
  if (!job_) return kSpError;
  // A page left open is still emitted, without asking the abort procedure.
  if (job_->pageOpen) cairo_show_page(job_->cr);
  return closeJob(true) ? 1 : kSpError;
}

int32_t PdfPrinterDc::abortDoc() {
  if (!job_) return kSpError;
  closeJob(false);
  return 1;
}

// Needs an open job. The order matters: finishing the surface writes the rest of the PDF through
// writeTo, so the descriptor must still be open, and only then does the status show whether all
// writes succeeded. cr is null when startDoc failed early.
bool PdfPrinterDc::closeJob(bool keep) {
  if (job_->cr) cairo_destroy(job_->cr);
  cairo_surface_finish(job_->surface);
  bool good = cairo_surface_status(job_->surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(job_->surface);
  // close may be the first call to report a failed write, so its result counts too.
  if (::close(job_->fd) != 0) good = false;
  if (!good) setLastError(kErrorDiskFull);
  // An incomplete file is removed even if it was to be kept. The result tells only whether closing
  // went well, so discarding a job can also return true.
  if (!good || !keep) ::unlink(path_.c_str());
  job_.reset();
  return good;
}

}  // namespace hcy
