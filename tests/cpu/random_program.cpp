#include "tests/cpu/random_program.h"

#include <bit>
#include <span>

#include "cpu/ppc_instructions.h"
#include "tests/cpu/twin.h"

namespace ppctest {

namespace encoding {
uint32_t d(uint32_t op, uint32_t rt, uint32_t ra, uint32_t imm) {
    return (op << 26) | ((rt & 31) << 21) | ((ra & 31) << 16) | (imm & 0xFFFF);
}
uint32_t x(uint32_t op, uint32_t rt, uint32_t ra, uint32_t rb, uint32_t xo, bool rc) {
    return (op << 26) | ((rt & 31) << 21) | ((ra & 31) << 16) | ((rb & 31) << 11) | ((xo & 0x3FF) << 1) | (rc ? 1 : 0);
}
uint32_t b(uint32_t from, uint32_t to, bool link) { return (18u << 26) | ((to - from) & 0x03FFFFFC) | (link ? 1 : 0); }
uint32_t bc(uint32_t bo, uint32_t bi, uint32_t from, uint32_t to, bool link) {
    return (16u << 26) | ((bo & 31) << 21) | ((bi & 31) << 16) | ((to - from) & 0xFFFC) | (link ? 1 : 0);
}
uint32_t mtspr(uint32_t spr, uint32_t rs) { return x(31, rs, spr & 31, spr >> 5, 467); }
uint32_t mfspr(uint32_t rt, uint32_t spr) { return x(31, rt, spr & 31, spr >> 5, 339); }
}  // namespace encoding

namespace {

using namespace encoding;

// The fields of a program being generated.
class Generator {
public:
    Generator(std::mt19937& random, const ProgramShape& shape) : random_(random), shape_(shape) {}

    std::vector<uint32_t> program() {
        while (words_.size() + 1 < shape_.length) one();
        words_.resize(shape_.length - 1);
        words_.push_back(b(address(), shape_.start));
        return words_;
    }

private:
    uint32_t below(uint32_t n) { return uint32_t(random_() % n); }
    bool chance(uint32_t percent) { return below(100) < percent; }
    uint32_t address() const { return shape_.start + 4 * uint32_t(words_.size()); }
    uint32_t target() { return shape_.start + 4 * below(shape_.length); }
    uint32_t dest() { return below(20); }
    uint32_t source() { return chance(5) ? below(32) : below(24); }
    uint32_t base() { return chance(10) ? 0 : 24 + below(4); }
    uint32_t offset_register() { return 20 + below(4); }
    uint32_t immediate() {
        static constexpr uint32_t edges[] = {0, 1, 2, 3, 4, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE, 0x10, 31, 32, 0x1234};
        return chance(40) ? edges[below(std::size(edges))] : uint32_t(random_());
    }
    uint32_t displacement() {
        int32_t d = chance(60) ? int32_t(below(33)) * 4 - 64 : int32_t(below(256)) - 128;
        return uint32_t(d);
    }
    void emit(uint32_t word) { words_.push_back(word); }

    const ppc::Instruction& row_where(bool (*wanted)(const ppc::Instruction&)) {
        auto table = ppc::instruction_table();
        for (;;) {
            const ppc::Instruction& row = table[below(uint32_t(table.size()))];
            if (wanted(row)) return row;
        }
    }

    static bool is_cr_row(const ppc::Instruction& r) { return r.primary == 19 && (r.flags & ppc::flag::no_pc); }
    static bool is_alu_row(const ppc::Instruction& r) {
        return (r.flags & ppc::flag::no_pc) && !(r.flags & ppc::flag::floating) && r.primary != 19;
    }
    static bool is_memory_row(const ppc::Instruction& r) {
        return (r.flags & (ppc::flag::load | ppc::flag::store)) != 0;
    }
    static bool is_float_row(const ppc::Instruction& r) { return (r.primary == 59 || r.primary == 63); }
    static bool writes_ra(const ppc::Instruction& r) {
        if (r.primary >= 20 && r.primary <= 29) return true;
        if (r.primary != 31) return false;
        switch (r.extended) {
        case 24:
        case 26:
        case 28:
        case 60:
        case 124:
        case 284:
        case 316:
        case 412:
        case 444:
        case 476:
        case 536:
        case 540:
        case 792:
        case 824:
        case 922:
        case 954: return true;
        default: return false;
        }
    }

    uint32_t fill(const ppc::Instruction& row, uint32_t rt, uint32_t ra, uint32_t rb, uint32_t low) {
        uint32_t word = (uint32_t(row.primary) << 26) | ((rt & 31) << 21) | ((ra & 31) << 16);
        switch (row.form) {
        case ppc::Form::primary: return word | (low & 0xFFFF) | ((rb & 31) << 11);
        case ppc::Form::x: return word | ((rb & 31) << 11) | (uint32_t(row.extended) << 1) | (low & 1);
        case ppc::Form::xo: return word | ((rb & 31) << 11) | (uint32_t(row.extended) << 1) | (low & 0x401);
        case ppc::Form::a:
            return word | ((rb & 31) << 11) | ((low & 0x3E) << 5) | (uint32_t(row.extended) << 1) | (low & 1);
        }
        return word;
    }

    void alu() {
        const ppc::Instruction& row = row_where(is_alu_row);
        uint32_t low = immediate() | (random_() & 0x401);
        if (row.primary == 10 || row.primary == 11) {
            emit(d(row.primary, below(8) << 2, source(), low));
        } else if (row.primary == 20 || row.primary == 21 || row.primary == 23) {
            emit((uint32_t(row.primary) << 26) | (source() << 21) | (dest() << 16) |
                 ((row.primary == 23 ? source() : below(32)) << 11) | (below(32) << 6) | (below(32) << 1) | below(2));
        } else if (row.primary == 31 && (row.extended == 0 || row.extended == 32)) {
            emit(fill(row, below(8) << 2, source(), source(), low));
        } else if (row.primary == 31 && row.extended == 824) {  // srawi
            emit(fill(row, source(), dest(), below(32), low));
        } else if (row.primary == 31 && row.extended == 144) {  // mtcrf
            emit((31u << 26) | (source() << 21) | (below(256) << 12) | (144u << 1));
        } else if (row.primary == 31 && row.extended == 512) {  // mcrxr
            emit(fill(row, below(8) << 2, 0, 0, 0));
        } else if (writes_ra(row)) {
            emit(fill(row, source(), dest(), source(), low));
        } else {
            emit(fill(row, dest(), source(), source(), low));
        }
    }

    void memory() {
        const ppc::Instruction& row = row_where(is_memory_row);
        bool is_load = row.flags & ppc::flag::load;
        bool floating = row.flags & ppc::flag::floating;
        if (floating && !shape_.floating) return;
        uint32_t data = floating ? below(32) : is_load ? dest() : source();
        if (row.primary == 46)  // lmw: through r31
            data = 24 + below(8);
        if (row.primary == 31 && (row.extended == 597 || row.extended == 725)) {  // lswi, stswi
            emit(fill(row, below(13), base(), 1 + below(31), 0));
            return;
        }
        if (row.primary == 31 && (row.extended == 533 || row.extended == 661) && chance(70))
            return;  // lswx, stswx move XER's count: seldom
        if (row.form == ppc::Form::primary)
            emit(d(row.primary, data, base(), displacement()));
        else
            emit(fill(row, data, base(), offset_register(), below(2)));
    }

    void floating() {
        const ppc::Instruction& row = row_where(is_float_row);
        emit(fill(row, below(32), below(32), below(32), random_()));
    }

    void condition_register() {
        const ppc::Instruction& row = row_where(is_cr_row);
        if (row.extended == 0)
            emit(x(19, below(8) << 2, below(8) << 2, 0, 0));
        else
            emit(fill(row, below(32), below(32), below(32), 0));
    }

    void branch() {
        uint32_t kind = below(10);
        uint32_t here = address();
        if (kind < 2) {
            emit(b(here, target(), chance(30)));
        } else if (kind < 6) {
            uint32_t to = target();
            if (chance(10) && to < 0x8000)
                emit((16u << 26) | (below(32) << 21) | (below(32) << 16) | to | 2);  // absolute
            else
                emit(bc(below(32), below(32), here, to, chance(20)));
        } else if (kind < 9) {
            bool counter = chance(50);
            if (chance(60)) emit(mtspr(counter ? 9 : 8, 28 + below(4)));
            emit(x(19, chance(50) ? 20 : below(32), below(32), 0, counter ? 528 : 16, chance(30)));
        } else if (chance(30)) {
            emit((18u << 26) | 0x01000000);  // far outside the program ranges
        } else {
            emit(b(here, target()));
        }
    }

    void system() {
        static constexpr uint32_t readable[] = {1,   8,   9,   18,  19,  22,  25,  26,  27,  272, 273,  274,  275,
                                                282, 284, 285, 287, 528, 531, 536, 543, 976, 982, 1008, 1009, 1011};
        static constexpr uint32_t writable[] = {1,   18,  19,  25,  26,  27,  268, 269, 272,  273,  274,  275, 282,
                                                284, 285, 287, 528, 535, 540, 976, 981, 1008, 1009, 1010, 1011};
        switch (below(12)) {
        case 0: emit(mfspr(dest(), chance(3) ? 5 : readable[below(std::size(readable))])); break;
        case 1: emit(mtspr(chance(3) ? 5 : writable[below(std::size(writable))], source())); break;
        case 2: emit(mtspr(22, offset_register())); break;                 // the decrementer, soon
        case 3: emit(x(31, dest(), chance(50) ? 12 : 13, 8, 371)); break;  // mftb 268 / 269
        case 4: emit(x(31, dest(), 0, 0, 83)); break;                      // mfmsr
        case 5:
            emit(d(14, 19, 0, 0));
            if (chance(50)) emit(d(24, 19, 19, 0x8000));
            emit(x(31, 19, 0, 0, 146));  // mtmsr
            break;
        case 6: emit((17u << 26) | 2); break;  // sc
        case 7:
            emit(chance(50) ? d(3, below(32), source(), immediate()) : x(31, below(32), source(), source(), 4));
            break;
        case 8: emit(x(31, source(), below(16), 0, chance(50) ? 210 : 595)); break;  // mtsr, mfsr
        case 9: emit(x(31, source(), 0, source(), chance(50) ? 242 : 659)); break;   // mtsrin, mfsrin
        case 10: emit(chance(50) ? 0x4C00012C : 0x7C0004AC); break;                  // isync, sync
        default: emit(x(31, 0, base(), offset_register(), 1014)); break;             // dcbz
        }
    }

    void counted_loop() {
        emit(d(14, 19, 0, 1 + below(8)));
        emit(mtspr(9, 19));
        uint32_t top = address();
        for (uint32_t k = 1 + below(4); k > 0; --k) chance(70) ? alu() : memory();
        emit(bc(16, 0, address(), top));  // bdnz
    }

    void spin_loop() {
        uint32_t top = address();
        uint32_t field = below(8);
        emit(d(32, 19, 0, spin_word));              // lwz r19, spin_word(0)
        emit(d(11, field << 2, 19, 1 + below(3)));  // cmpwi crN, r19, K
        emit(bc(12, field * 4, address(), top));    // blt crN
    }

    void one() {
        uint32_t pick = below(100);
        if (pick < 38)
            alu();
        else if (pick < 62)
            memory();
        else if (pick < 74)
            shape_.branches || chance(10) ? branch() : alu();
        else if (pick < 84 && shape_.floating)
            floating();
        else if (pick < 88)
            condition_register();
        else if (pick < 93 && shape_.system)
            system();
        else if (pick < 98)
            counted_loop();
        else if (pick < 99)
            spin_loop();
        else
            emit(chance(50) ? 0 : random_());  // unknown, mostly
    }

    std::mt19937& random_;
    const ProgramShape& shape_;
    std::vector<uint32_t> words_;
};

uint64_t edge_double(std::mt19937& random) {
    static constexpr uint64_t edges[] = {
        0x0000000000000000ull, 0x8000000000000000ull, 0x3FF0000000000000ull, 0xBFF8000000000000ull,
        0x4202A05F20000000ull, 0x0000000000000123ull, 0x7FF0000000000000ull, 0xFFF0000000000000ull,
        0x7FF8000000000000ull, 0x7FF0000000000001ull, 0xFFF4000000001234ull, 0x3E10000000000000ull,
        0x3FF0000004000000ull, 0x7FEFFFFFFFFFFFFFull, 0x0010000000000000ull, 0x47EFFFFFE0000000ull,
        0x36A0000000000000ull, 0xC1E0000000000000ull, 0x41DFFFFFFFC00000ull,
    };
    if (random() % 100 < 45) return edges[random() % std::size(edges)];
    // Mostly ordinary numbers: a random mantissa with a moderate exponent.
    uint64_t mantissa = (uint64_t(random()) << 32 | random()) & 0x000FFFFFFFFFFFFFull;
    uint64_t exponent = 1023 - 20 + random() % 40;
    return (uint64_t(random() & 1) << 63) | (exponent << 52) | mantissa;
}

}  // namespace

std::vector<std::pair<uint32_t, std::vector<uint32_t>>> exception_handlers() {
    return {
        {0x500,
         {d(14, 16, 16, 1), d(15, 17, 0, InterruptBus::interrupt_port >> 16), d(14, 18, 0, 0), d(36, 18, 17, 0), rfi}},
        {0x700, {d(14, 16, 16, 1), mfspr(17, 26), d(14, 17, 17, 4), mtspr(26, 17), rfi}},
        {0x900, {d(14, 16, 16, 1), d(36, 16, 0, spin_word), rfi}},
        {0xC00, {d(14, 16, 16, 1), rfi}},
    };
}

std::vector<uint32_t> random_program(std::mt19937& random, const ProgramShape& shape) {
    return Generator(random, shape).program();
}

std::vector<uint32_t> random_data(std::mt19937& random) {
    std::vector<uint32_t> words(data_size / 4);
    for (uint32_t& word : words) {
        uint32_t pick = random() % 4;
        if (pick == 0)
            word = uint32_t(edge_double(random) >> 32);
        else if (pick == 1)
            word = std::bit_cast<uint32_t>(float(int32_t(random() % 2001) - 1000) / 8.0f);
        else
            word = random();
    }
    return words;
}

void random_state(std::mt19937& random, const ProgramShape& shape, ppc::Cpu& cpu) {
    auto below = [&](uint32_t n) { return uint32_t(random() % n); };
    auto code = [&] { return shape.start + 4 * below(shape.length); };
    static constexpr uint32_t values[] = {0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 2, 31, 32, 33, 0xFFFF8000, 0x8000};
    for (int r = 0; r < 20; ++r) cpu.gpr[r] = below(100) < 40 ? values[below(std::size(values))] : uint32_t(random());
    static constexpr uint32_t offsets[] = {0, 1, 2, 3, 4, 8, 0x10, 0x20, 0x3E, 0x40};
    for (int r = 20; r < 24; ++r) cpu.gpr[r] = offsets[below(std::size(offsets))];
    cpu.gpr[24] = data_area + (below(0x1000) & ~3u);
    cpu.gpr[25] = data_area + 0x2000 + below(0x1000);
    static constexpr uint32_t far_bases[] = {0x7FFFF0, 0x7FFFF8, InterruptBus::interrupt_port, 0xFFF00000,
                                             data_area + 0x4000};
    cpu.gpr[26] = far_bases[below(std::size(far_bases))] + (below(4) == 0 ? below(8) : 0);
    cpu.gpr[27] = shape.self_modifying ? code() : data_area + 0x6000 + below(0x100);
    for (int r = 28; r < 32; ++r) cpu.gpr[r] = code();
    for (double& f : cpu.fpr) f = std::bit_cast<double>(edge_double(random));
    cpu.set_cr_word(random());
    static constexpr uint32_t xers[] = {0, 0x80000000, 0x20000000, 0x40000000, 0xE0000000, 0x00000005, 0x20000010};
    cpu.xer = xers[below(std::size(xers))];
    cpu.lr = code();
    cpu.ctr = below(2) ? code() : 1 + below(10);
    cpu.fpscr = (below(2) ? 0 : below(4)) | (below(4) == 0 ? (uint32_t(random()) & 0xFFF7FFFC) : 0);
    cpu.msr = below(3) == 0 ? 0 : ppc::msr_ee;
    cpu.dec = below(2) ? 0xFFFFFFFF : below(3) ? 5 + below(400) : uint32_t(random());
    cpu.time_base = (uint64_t(random()) << 32) | random();
    cpu.pending = below(10) == 0 ? ppc::pending_external : 0;
    cpu.srr0 = code();
    cpu.srr1 = random() & ~(ppc::msr_le | ppc::msr_ile);
    cpu.reserve = below(2);
    for (uint32_t& s : cpu.sprg) s = random();
    cpu.pc = cpu.next_pc = shape.start;
}

}  // namespace ppctest
