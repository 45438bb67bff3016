#!/usr/bin/env python3
"""Reads the public headers and writes a C++ program that uses every function and member function
they declare: free functions, constructors, destructors, operators, static and virtual members (each
through a qualified call, so that the program refers to the library's own symbol), and the type
information of every class with virtual members. Linked against the shared library alone, the program
fails to link when a declaration is not exported.

    declarations.py OUTPUT.cpp HEADER...
"""
import os
import re
import sys

SPECIFIERS = {"virtual", "static", "explicit", "inline", "constexpr", "HCY_API", "HCY_EXPORT", "friend"}
BUILTIN_TYPE_WORDS = {"int", "char", "unsigned", "signed", "long", "short", "double", "float", "bool", "void",
                      "const", "volatile", "char16_t", "char32_t", "wchar_t", "size_t"}


def strip_noise(text):
    """Comments, preprocessor lines and the contents of string literals go; lines stay."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
                i += 1
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            at_line_start = False
            continue
        out.append(c)
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        i += 1
    return "".join(out)


def matching(text, i, open_c, close_c):
    depth = 0
    for j in range(i, len(text)):
        if text[j] == open_c:
            depth += 1
        elif text[j] == close_c:
            depth -= 1
            if depth == 0:
                return j
    raise ValueError("unbalanced " + open_c)


def top_level_index(text, chars):
    """The first index of one of `chars` outside (), [], {} and template brackets."""
    depth = 0
    angle = 0
    for k, c in enumerate(text):
        if c in chars and depth == 0 and angle == 0:
            return k
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "<" and depth == 0 and not text[max(0, k - 8):k].rstrip().endswith("operator"):
            angle += 1
        elif c == ">" and depth == 0 and angle > 0:
            angle -= 1
    return -1


def split_top(text, sep=","):
    parts, depth, angle, cur = [], 0, 0, []
    for c in text:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "<" and depth == 0:
            angle += 1
        elif c == ">" and depth == 0:
            angle -= 1
        if c == sep and depth == 0 and angle == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(c)
    parts.append("".join(cur))
    return [p.strip() for p in parts if p.strip()]


class Function:
    def __init__(self, scope, member, name, prefix, params, suffix, access, header):
        self.scope = scope  # the qualified name of the class or namespace it is declared in
        self.member = member  # declared in a class
        self.name = name
        self.prefix = prefix
        self.params = params  # [(type, has_default)]
        self.suffix = suffix
        self.access = access
        self.header = header
        words = prefix.split()
        self.is_static = "static" in words
        self.is_virtual = "virtual" in words or "override" in suffix.split() or "final" in suffix.split()
        self.pure = re.search(r"=\s*0\s*$", suffix) is not None
        self.deleted = re.search(r"=\s*delete\s*$", suffix) is not None
        self.returns = " ".join(w for w in words if w not in SPECIFIERS and w != "[[noreturn]]")

    def kind(self):
        short = self.scope.split("::")[-1] if self.member else None
        if short and self.name == short:
            return "constructor"
        if short and self.name == "~" + short:
            return "destructor"
        return "member" if self.member else "function"

    def qualified(self):
        return self.scope + "::" + self.name if self.scope else self.name


class Class:
    def __init__(self, name, bases, header):
        self.name = name
        self.bases = bases
        self.header = header
        self.functions = []

    def polymorphic(self, classes):
        if any(f.is_virtual for f in self.functions):
            return True
        return any(b in classes and classes[b].polymorphic(classes) for b in self.bases)


def parse_param(text):
    """(type without the name, has a default)."""
    has_default = False
    eq = top_level_index(text, "=")
    if eq >= 0:
        text = text[:eq].strip()
        has_default = True
    if text == "void":
        return None
    m = re.match(r"^(.*?[\w>*&\s])\s*\b([A-Za-z_]\w*)\s*((?:\[[^\]]*\])*)$", text)
    if m and m.group(1).strip() and m.group(2) not in BUILTIN_TYPE_WORDS and m.group(1).strip() not in ("const",):
        type_text = (m.group(1).strip() + (" *" if m.group(3) else "")).strip()
        # a lone qualified name ("std::u16string") is a type without a name
        if not type_text.endswith("::"):
            return (type_text, has_default)
    return (text, has_default)


def parse_function(statement, scope, member, access, header):
    statement = " ".join(statement.replace("[[noreturn]]", " [[noreturn]] ").split())
    # the parameter list: the "(" after the first name or operator
    m = re.search(r"(~?[A-Za-z_]\w*|operator\s*(?:==|!=|=|<=|>=|<|>|\+|-|\(\)|\[\]))\s*\(", statement)
    if not m:
        return None
    name = m.group(1).replace(" ", "")
    open_paren = m.end() - 1
    close_paren = matching(statement, open_paren, "(", ")")
    prefix = statement[:m.start()].strip()
    params_text = statement[open_paren + 1:close_paren]
    suffix = statement[close_paren + 1:].strip()
    colon = top_level_index(suffix, ":")  # a constructor's initialisers
    if colon >= 0:
        suffix = suffix[:colon].strip()
    params = [p for p in (parse_param(t) for t in split_top(params_text)) if p is not None]
    return Function(scope, member, name, prefix, params, suffix, access, header)


def is_function_head(text):
    # an operator's own signs ("operator==") are no initialiser
    text = re.sub(r"\boperator\s*(==|!=|<=|>=|=|<|>|\+|-|\[\])", lambda m: "operator" + "_" * len(m.group(1)), text)
    paren = top_level_index(text, "(")
    eq = top_level_index(text, "=")
    if paren < 0 or (0 <= eq < paren):
        return False
    head = text[:paren].split()
    if not head:
        return False
    # a macro call such as a static assertion, or a pointer to a function
    if len(head) == 1 and head[0].isupper():
        return False
    if text[paren:].lstrip("( ").startswith("*"):
        return False
    return True


def add_function(statement, scope, member, access, header, functions):
    f = parse_function(statement, scope, member, access, header)
    if f:
        functions.append(f)


def parse_scope(text, scope, member, access, header, classes, functions):
    """Reads the declarations of a namespace or (member) class body into classes and functions."""
    i, n = 0, len(text)
    current = []
    while i < n:
        c = text[i]
        current_text = "".join(current)
        label = re.match(r"^\s*(public|private|protected)\s*:(?!:)", current_text + c)
        if label and c == ":":
            access = label.group(1)
            current = []
            i += 1
            continue
        if c == "{":
            head = " ".join(current_text.split())
            close = matching(text, i, "{", "}")
            if head.count("(") != head.count(")"):
                # a braced default argument
                current.append(text[i:close + 1])
                i = close + 1
                continue
            body = text[i + 1:close]
            cm = re.match(r"^(?:typedef\s+)?(class|struct|union)\s+(?:HCY_EXPORT\s+)?([A-Za-z_]\w*)?\s*(?:final\s*)?(?::\s*(.*))?$", head)
            nm = re.match(r"^(?:inline\s+)?namespace\s+([\w:]+)$", head)
            if nm or head == 'extern ""':
                inner = scope
                if nm:
                    inner = scope + "::" + nm.group(1) if scope else nm.group(1)
                parse_scope(body, inner, member, access, header, classes, functions)
                current = []
                i = close + 1
                continue
            if cm:
                name = cm.group(2)
                if name:
                    qualified = scope + "::" + name if scope else name
                    bases = [re.sub(r"\b(public|private|protected|virtual)\b", "", b).strip()
                             for b in split_top(cm.group(3) or "")]
                    cls = Class(qualified, bases, header)
                    classes[qualified] = cls
                    inner_access = "private" if cm.group(1) == "class" else "public"
                    parse_scope(body, qualified, True, inner_access, header, classes, cls.functions)
                # skip to the end of the declaration
                end = text.find(";", close)
                current = []
                i = (end if end >= 0 else close) + 1
                continue
            if head.startswith("enum"):
                end = text.find(";", close)
                current = []
                i = end + 1
                continue
            if is_function_head(head):
                add_function(head, scope, member, access, header, functions)
                current = []
                i = close + 1
                if text[i:].lstrip().startswith(";"):
                    i = text.index(";", i) + 1
                continue
            # a braced initialiser of a variable or data member
            current.append(text[i:close + 1])
            i = close + 1
            continue
        if c == ";":
            statement = " ".join(current_text.split())
            current = []
            i += 1
            if not statement or re.match(r"^(typedef|using|static_assert|friend|template|enum)\b", statement):
                continue
            if re.match(r"^(class|struct|union)\s+[\w:]+$", statement):
                continue
            if is_function_head(statement):
                add_function(statement, scope, member, access, header, functions)
            continue
        current.append(c)
        i += 1


def parameters(f):
    return ", ".join("%s a%d" % (t, k) for k, (t, _) in enumerate(f.params))


def arguments(f):
    return ", ".join("static_cast<decltype(a%d)&&>(a%d)" % (k, k) for k in range(len(f.params)))


def unresolved_pure(cls, classes):
    """The pure virtual functions of a class and its bases that nothing below overrides."""
    pure, overridden = [], set()
    order = []

    def walk(c):
        if c.name in order:
            return
        order.append(c.name)
        for b in c.bases:
            if b in classes:
                walk(classes[b])
    walk(cls)
    for name in order:
        for f in classes[name].functions:
            if f.pure:
                pure.append(f)
            elif f.is_virtual:
                overridden.add(f.name)
    return [f for f in pure if f.name not in overridden]


def generate(headers):
    classes, functions = {}, []
    for path in headers:
        with open(path, encoding="utf-8") as h:
            text = strip_noise(h.read())
        parse_scope(text, "", False, "public", os.path.basename(path), classes, functions)

    out = ["// Written by declarations.py from the installed headers: uses every declared function.",
           "#include <new>", "#include <type_traits>", "#include <typeinfo>", "#include <utility>", ""]
    for path in headers:
        out.append('#include "hcytfutl/%s"' % os.path.basename(path))
    out.append("")
    out.append("// The special members a caller's code makes of a record, declared or implicit.")
    out.append("template <class C>")
    out.append("void hcyMake(void* p) {")
    out.append("  if constexpr (std::is_default_constructible_v<C>) new (p) C();")
    out.append("  if constexpr (std::is_copy_constructible_v<C>) new (p) C(*static_cast<C*>(p));")
    out.append("  if constexpr (std::is_copy_assignable_v<C>) *static_cast<C*>(p) = *static_cast<C*>(p);")
    out.append("  if constexpr (std::is_destructible_v<C>) static_cast<C*>(p)->~C();")
    out.append("}")
    for cls in classes.values():
        out.append("template void hcyMake<%s>(void*);" % cls.name)
    out.append("")
    count = 0
    for f in functions:
        out.append("void hcyUse%d(%s) { (void)%s(%s); }  // %s" % (
            count, parameters(f), f.qualified(), arguments(f), f.header))
        count += 1
    for cls in classes.values():
        abstract = unresolved_pure(cls, classes)
        concrete = cls.name
        protected_constructor = any(f.kind() == "constructor" and f.access == "protected" for f in cls.functions)
        if abstract or protected_constructor:
            # Such a class is made through a class of the caller's own that derives from it.
            concrete = "HcyConcrete%d" % count
            out.append("struct %s final : %s {" % (concrete, cls.name))
            for f in cls.functions:
                if f.kind() == "constructor" and f.access != "private" and not f.deleted:
                    out.append("  %s(%s) : %s(%s) {}" % (concrete, parameters(f), cls.name, arguments(f)))
            for f in abstract:
                out.append("  %s %s(%s) %s { return %s; }" % (
                    f.returns, f.name, parameters(f), re.sub(r"=\s*0\s*$", "", f.suffix).replace("override", "").strip()
                    + " override", "{}" if f.returns != "void" else ""))
            out.append("};")
        for f in cls.functions:
            if f.access == "private" or f.deleted or f.pure:
                continue
            kind = f.kind()
            if f.access == "protected" and kind != "constructor":
                # reached from a class of the caller's own that derives from it
                access = "HcyAccess%d" % count
                target = "o->%s::%s(%s)" % (cls.name, f.name, arguments(f))
                if kind == "destructor":
                    target = "o->%s::%s()" % (cls.name, f.name)
                elif f.is_static:
                    target = "%s::%s(%s)" % (cls.name, f.name, arguments(f))
                out.append("struct %s : %s { static void use(%s* o%s); };" % (
                    access, cls.name, access, ", " + parameters(f) if f.params else ""))
                out.append("void %s::use(%s* o%s) { (void)%s; }" % (
                    access, access, ", " + parameters(f) if f.params else "", target))
            elif kind == "constructor":
                out.append("void hcyUse%d(void* p%s) { new (p) %s(%s); }" % (
                    count, ", " + parameters(f) if f.params else "", concrete, arguments(f)))
            elif kind == "destructor":
                out.append("void hcyUse%d(%s* o) { o->%s::%s(); }" % (count, cls.name, cls.name, f.name))
            elif f.is_static:
                out.append("void hcyUse%d(%s) { (void)%s::%s(%s); }" % (count, parameters(f), cls.name, f.name, arguments(f)))
            else:
                out.append("void hcyUse%d(%s* o%s) { (void)o->%s::%s(%s); }" % (
                    count, cls.name, ", " + parameters(f) if f.params else "", cls.name, f.name, arguments(f)))
            count += 1
        if cls.polymorphic(classes):
            out.append("const std::type_info& hcyUse%d() { return typeid(%s); }" % (count, cls.name))
            count += 1
    out.append("")
    out.append("int main() { return 0; }  // %d declarations" % count)
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "w", encoding="utf-8") as o:
        o.write(generate(sorted(sys.argv[2:])))


if __name__ == "__main__":
    main()
